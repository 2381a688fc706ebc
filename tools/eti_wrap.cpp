// eti_wrap: wraps an `ostrel --dab` stream into an ETI file of a one-service ensemble, for
// manual checks with DAB receivers and modulators that read ETI. Checked structurally only.
//
//   eti_wrap [options] IN.dab OUT.eti
//
// Output: one ETI(NI) frame of 6144 bytes per 24 ms (ETI(LI) in the NI framing), frame i:
//   SYNC   ERR 0xFF; FSYNC 0x073AB6 on even i, 0xF8C549 on odd i.
//   FC     FCT = i mod 250; FICF 1; NST 1; FP = i mod 8; MID 01 (mode I);
//          FL = words of 32 bits of STC + EOH + MST (NST + 1 + 24 + 2 * STL).
//   STC    SCID 0; SAD 0; TPL 0b1000ll (EEP long form, option 000 = EEP-A, ll = level - 1);
//          STL = 3 * kbit/s / 8 words of 64 bits (the sub-channel's bytes per 24 ms / 8).
//   EOH    MNSC 0x0000; CRC over FC, STC and MNSC.
//   MST    FIC of 3 FIBs (96 bytes), then the sub-channel's 3 * kbit/s bytes of this 24 ms.
//   EOF    CRC over the MST; RFU 0xFFFF.
//   TIST   0xFFFFFFFF (no time stamp); then 0x55 up to 6144 bytes.
// CRCs: x^16 + x^12 + x^5 + 1, preset 0xFFFF, the complement sent, most significant byte first.
// Each FIB: 30 bytes of FIGs (an end marker 0xFF and zeros after the last), then its CRC. Every
// frame carries all the FIGs, so a receiver finds them in any 24 ms:
//   FIB 0  FIG 0/0: EId, change flags 00, Al 0, CIF count i mod 5000 (high = /250, low = %250);
//          FIG 0/1: sub-channel 0, start 0, long form, EEP-A at the level, size 12n/8n/6n/4n CUs
//          for levels 1-4 at 8n kbit/s;
//          FIG 0/2: programme service SId (16 bits), local 0, CAId 0, one component: TMId 00,
//          ASCTy 0 (MPEG Layer II), sub-channel 0, primary, CA 0.
//   FIB 1  FIG 1/0: EBU Latin, EId, the ensemble label (16 characters, space-padded), flags.
//   FIB 2  FIG 1/1: EBU Latin, SId, the service label, flags.
// The character flag field marks the label's first 8 characters (fewer for shorter labels).
// A 24 kHz frame (48 ms) goes out in two 24 ms frames: its first half, then its second half.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::size_t ETI_FRAME_BYTES = 6144;
constexpr std::size_t FIB_DATA_BYTES = 30;
constexpr int FIBS_PER_FRAME = 3;  // mode I
constexpr int SUBCHANNEL_ID = 0;
constexpr int LABEL_CHARS = 16;

using Bytes = std::vector<uint8_t>;

struct Failure {
  std::string message;
};

struct Options {
  std::string in, out;
  std::string ensemble_label = "Ostrel";
  std::string service_label = "Ostrel DAB";
  unsigned eid = 0x4FFF;
  unsigned sid = 0x4001;
  int protection = 3;  // EEP-A level
};

struct Stream {
  int kbps = 0;
  std::size_t frame_bytes = 0;  // of one audio frame: 24 ms at 48 kHz, 48 ms at 24 kHz
};

const char USAGE[] =
    "usage: eti_wrap [--ensemble-label TEXT] [--service-label TEXT] [--eid N] [--sid N] "
    "[--protection 1-4] IN.dab OUT.eti";

uint16_t crc16(const uint8_t* data, std::size_t size) {
  uint16_t reg = 0xFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    reg ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      reg = (reg & 0x8000) ? static_cast<uint16_t>((reg << 1) ^ 0x1021)
                           : static_cast<uint16_t>(reg << 1);
  }
  return static_cast<uint16_t>(~reg);
}

// Byte by byte: GCC 12 warns falsely on inserting a list into a fresh vector.
void put(Bytes& out, std::initializer_list<unsigned> bytes) {
  for (const unsigned b : bytes) out.push_back(static_cast<uint8_t>(b));
}

void put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

unsigned parse_number(const std::string& name, const std::string& text, unsigned max) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  if (text.empty() || text[0] == '-' || *end != '\0' || value > max)
    throw Failure{name + " takes a number from 0 to " + std::to_string(max) + ", not '" + text +
                  "'"};
  return static_cast<unsigned>(value);
}

// Labels go out in EBU Latin, which agrees with ASCII on the printable characters used here.
std::string parse_label(const std::string& name, const std::string& text) {
  if (text.empty() || text.size() > LABEL_CHARS)
    throw Failure{name + " takes 1 to 16 characters, not '" + text + "'"};
  for (const char c : text)
    if (c < 0x20 || c > 0x7E) throw Failure{name + " takes printable ASCII characters only"};
  return text;
}

Options parse_options(int argc, char** argv) {
  Options options;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      files.push_back(arg);
      continue;
    }
    if (i + 1 >= argc) throw Failure{arg + " needs a value\n" + USAGE};
    const std::string value = argv[++i];
    if (arg == "--ensemble-label")
      options.ensemble_label = parse_label(arg, value);
    else if (arg == "--service-label")
      options.service_label = parse_label(arg, value);
    else if (arg == "--eid")
      options.eid = parse_number(arg, value, 0xFFFF);
    else if (arg == "--sid")
      options.sid = parse_number(arg, value, 0xFFFF);
    else if (arg == "--protection") {
      options.protection = static_cast<int>(parse_number(arg, value, 4));
      if (options.protection < 1) throw Failure{"--protection takes an EEP-A level of 1 to 4"};
    } else
      throw Failure{"unknown option " + arg + "\n" + USAGE};
  }
  if (files.size() != 2) throw Failure{USAGE};
  options.in = files[0];
  options.out = files[1];
  return options;
}

// The first header fixes the stream; every frame must repeat it (sync, version, layer, CRC,
// bitrate, rate, no padding) and the file must end on a frame boundary.
Stream check_stream(const Bytes& data) {
  static const int MPEG1_KBPS[15] = {0,   32,  48,  56,  64,  80,  96, 112,
                                     128, 160, 192, 224, 256, 320, 384};
  static const int MPEG2_KBPS[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  const char* not_dab = "the input is not a DAB stream (ostrel --dab): ";
  if (data.size() < 4) throw Failure{std::string(not_dab) + "no frame header"};
  const uint8_t b1 = data[1], b2 = data[2];
  if (data[0] != 0xFF || (b1 & 0xF0) != 0xF0)
    throw Failure{std::string(not_dab) + "no frame sync at the start"};
  const bool mpeg1 = (b1 & 0x08) != 0;
  if (((b1 >> 1) & 3) != 2) throw Failure{std::string(not_dab) + "not Layer II"};
  if (b1 & 1) throw Failure{std::string(not_dab) + "the frames carry no CRC"};
  if (((b2 >> 2) & 3) != 1) throw Failure{std::string(not_dab) + "not 48 or 24 kHz"};
  const int index = b2 >> 4;
  if (index == 0 || index == 15) throw Failure{std::string(not_dab) + "no fixed bitrate"};
  if (b2 & 2) throw Failure{std::string(not_dab) + "padded frames"};
  Stream stream;
  stream.kbps = (mpeg1 ? MPEG1_KBPS : MPEG2_KBPS)[index];
  stream.frame_bytes = static_cast<std::size_t>((mpeg1 ? 3 : 6) * stream.kbps);
  if (data.size() % stream.frame_bytes != 0)
    throw Failure{std::string(not_dab) + "it does not end on a frame boundary (frames of " +
                  std::to_string(stream.frame_bytes) + " bytes)"};
  for (std::size_t at = 0; at < data.size(); at += stream.frame_bytes)
    if (data[at] != data[0] || data[at + 1] != b1 || (data[at + 2] & 0xFE) != (b2 & 0xFE))
      throw Failure{std::string(not_dab) + "frame " + std::to_string(at / stream.frame_bytes) +
                    " differs from the first frame's header (a constant bitrate is needed)"};
  return stream;
}

void put_label_fig(Bytes& fib, int extension, unsigned id, const std::string& label) {
  fib.push_back(static_cast<uint8_t>(1 << 5 | 21));  // FIG type 1, 21 bytes follow
  fib.push_back(static_cast<uint8_t>(extension));    // charset 0 (EBU Latin), OE 0
  put16(fib, id);
  std::string padded = label;
  padded.resize(LABEL_CHARS, ' ');
  fib.insert(fib.end(), padded.begin(), padded.end());
  const std::size_t shown = std::min<std::size_t>(8, label.find_last_not_of(' ') + 1);
  put16(fib, (0xFFFFu << (16 - shown)) & 0xFFFF);
}

// The 3 FIBs of frame `frame`; only FIG 0/0's CIF count changes from frame to frame.
Bytes make_fic(const Options& options, const Stream& stream, long frame) {
  const unsigned cif = static_cast<unsigned>(frame % 5000);
  const unsigned n = static_cast<unsigned>(stream.kbps / 8);
  const unsigned size_cu = n * (options.protection == 1   ? 12
                                : options.protection == 2 ? 8
                                : options.protection == 3 ? 6
                                                          : 4);
  const unsigned level = static_cast<unsigned>(options.protection - 1);
  Bytes fibs[FIBS_PER_FRAME];
  Bytes& f0 = fibs[0];
  put(f0, {0x05, 0x00});  // FIG 0/0
  put16(f0, options.eid);
  put(f0, {cif / 250, cif % 250});
  put(f0, {0x05, 0x01});                      // FIG 0/1, one long-form sub-channel
  put16(f0, SUBCHANNEL_ID << 10);             // start address 0
  put16(f0, 0x8000 | level << 10 | size_cu);  // long form, option 000 (EEP-A)
  put(f0, {0x06, 0x02});                      // FIG 0/2, 16-bit SId
  put16(f0, options.sid);
  f0.push_back(0x01);                                             // local 0, CAId 0, one component
  f0.push_back(0x00);                                             // TMId 00, ASCTy 0
  f0.push_back(static_cast<uint8_t>(SUBCHANNEL_ID << 2 | 0x02));  // primary, no CA
  put_label_fig(fibs[1], 0, options.eid, options.ensemble_label);
  put_label_fig(fibs[2], 1, options.sid, options.service_label);
  Bytes fic;
  for (Bytes& fib : fibs) {
    if (fib.size() < FIB_DATA_BYTES) fib.push_back(0xFF);
    fib.resize(FIB_DATA_BYTES, 0x00);
    put16(fib, crc16(fib.data(), FIB_DATA_BYTES));
    fic.insert(fic.end(), fib.begin(), fib.end());
  }
  return fic;
}

// One ETI frame around `payload` (the sub-channel's bytes of 24 ms).
Bytes make_frame(const Options& options, const Stream& stream, long frame, const uint8_t* payload,
                 std::size_t payload_bytes) {
  const unsigned stl = static_cast<unsigned>(payload_bytes / 8);
  const unsigned fl = 1 + 1 + 24 + 2 * stl;
  const unsigned fct = static_cast<unsigned>(frame % 250);
  const unsigned fp = static_cast<unsigned>(frame % 8);
  Bytes out;
  out.reserve(ETI_FRAME_BYTES);
  out.push_back(0xFF);
  if (frame % 2 == 0)
    put(out, {0x07, 0x3A, 0xB6});
  else
    put(out, {0xF8, 0xC5, 0x49});
  out.push_back(static_cast<uint8_t>(fct));
  out.push_back(0x80 | 1);  // FICF 1, NST 1
  put16(out, fp << 13 | 1 << 11 | fl);
  put16(out, SUBCHANNEL_ID << 10);  // SCID, SAD 0
  put16(out, (0x20u | static_cast<unsigned>(options.protection - 1)) << 10 | stl);
  put16(out, 0x0000);  // MNSC
  put16(out, crc16(out.data() + 4, out.size() - 4));
  const std::size_t mst = out.size();
  const Bytes fic = make_fic(options, stream, frame);
  out.insert(out.end(), fic.begin(), fic.end());
  out.insert(out.end(), payload, payload + payload_bytes);
  put16(out, crc16(out.data() + mst, out.size() - mst));
  put16(out, 0xFFFF);  // RFU
  put(out, {0xFF, 0xFF, 0xFF, 0xFF});
  out.resize(ETI_FRAME_BYTES, 0x55);
  return out;
}

int run(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  std::ifstream in(options.in, std::ios::binary);
  if (!in) throw Failure{"cannot open '" + options.in + "'"};
  const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Stream stream = check_stream(data);
  std::ofstream out(options.out, std::ios::binary);
  if (!out) throw Failure{"cannot write '" + options.out + "'"};
  const std::size_t slice = static_cast<std::size_t>(3 * stream.kbps);  // bytes per 24 ms
  long frame = 0;
  for (std::size_t at = 0; at < data.size(); at += slice, ++frame) {
    const Bytes eti = make_frame(options, stream, frame, data.data() + at, slice);
    out.write(reinterpret_cast<const char*>(eti.data()), static_cast<std::streamsize>(eti.size()));
  }
  out.flush();
  if (!out) throw Failure{"cannot write '" + options.out + "'"};
  std::printf("%ld ETI frames of %d kbit/s at EEP %d-A\n", frame, stream.kbps, options.protection);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const Failure& f) {
    std::fprintf(stderr, "eti_wrap: %s\n", f.message.c_str());
    return 1;
  }
}
