// The encoder API on settings, call sizes, output room and samples taken from the fuzzer's
// bytes, in and out of range. Every code must be the one the header documents for the call,
// nothing may be written past the room given, a refused call must change nothing, and the
// bytes of all accepted calls must equal a one-shot encode of the samples they took (with one
// thread, whatever the threads setting of the run).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "ostrel/encoder.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// The fuzzer's bytes: settings and calls from the front, samples cycling through all of them.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  int16_t sample() {
    if (size_ < 2) return 0;
    if (pcm_at_ + 1 >= size_) pcm_at_ = 0;
    const int16_t s = static_cast<int16_t>(data_[pcm_at_] | data_[pcm_at_ + 1] << 8);
    pcm_at_ += 2;
    return s;
  }
  // Mostly one of `valid`, now and then one of `invalid`.
  int pick(std::initializer_list<int> valid, std::initializer_list<int> invalid) {
    const uint8_t b = byte();
    if (b < 224) return valid.begin()[b % valid.size()];
    return invalid.begin()[b % invalid.size()];
  }

 private:
  const uint8_t* data_;
  size_t size_, at_ = 0, pcm_at_ = 0;
};

template <size_t N>
bool listed(const int (&list)[N], int value) {
  return std::find(list, list + N, value) != list + N;
}

// What creation must return, from the settings table of the README rather than the library.
int expected_create_code(const ostrel_settings& s) {
  const auto flag = [](int v) { return v == 0 || v == 1; };
  if ((s.layer != 1 && s.layer != 2) || s.mode < 0 || s.mode > 3 ||
      (s.model != 1 && s.model != 2) || (s.emphasis != 0 && s.emphasis != 1 && s.emphasis != 3) ||
      !flag(s.copyright) || !flag(s.original) || !flag(s.crc) ||
      s.channels != (s.mode == OSTREL_MODE_MONO ? 1 : 2))
    return OSTREL_ERROR_INVALID_ARGUMENT;
  const int r = s.sample_rate;
  const auto near = [r](int rate) { return r >= rate - 200 && r <= rate + 200; };
  const bool low = near(16000) || near(22050) || near(24000);
  if (!low && !near(44100) && !near(48000) && !near(32000)) return OSTREL_ERROR_SAMPLE_RATE;
  static const int L1_MONO[] = {32, 64, 96, 128, 160, 192, 224};
  static const int L1_TWO[] = {64, 128, 192, 256, 320, 384, 448};
  static const int L2_MONO[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192};
  static const int L2_TWO[] = {64, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  // At the low rates every bitrate of the layer's row goes with every mode.
  static const int L1_LOW[] = {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
  static const int L2_LOW[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  const bool mono = s.mode == OSTREL_MODE_MONO;
  const bool ok =
      low ? (s.layer == 1 ? listed(L1_LOW, s.bitrate_kbps) : listed(L2_LOW, s.bitrate_kbps))
      : s.layer == 1 ? (mono ? listed(L1_MONO, s.bitrate_kbps) : listed(L1_TWO, s.bitrate_kbps))
                     : (mono ? listed(L2_MONO, s.bitrate_kbps) : listed(L2_TWO, s.bitrate_kbps));
  if (!ok) return OSTREL_ERROR_BITRATE;
  // DAB (with no X-PAD: every bitrate has room for the rest of the tail).
  if (!s.dab) return OSTREL_OK;
  if (s.layer != 2) return OSTREL_ERROR_INVALID_ARGUMENT;
  if (!near(48000) && !near(24000)) return OSTREL_ERROR_SAMPLE_RATE;
  return s.emphasis == 0 ? OSTREL_OK : OSTREL_ERROR_INVALID_ARGUMENT;
}

ostrel_settings read_settings(Input& in) {
  ostrel_settings s;
  ostrel_settings_init(&s);
  s.layer = in.pick({2, 1}, {0, 3, -1});
  s.mode = in.pick({0, 1, 2, 3}, {4, -1});
  s.channels = s.mode == OSTREL_MODE_MONO ? 1 : 2;
  const uint8_t c = in.byte();
  if (c >= 240) s.channels = c % 4;
  // A quarter of the runs with two worker threads, from the same byte; some DAB runs too.
  if (c % 4 == 3) s.threads = 2;
  if (c >= 192 && c < 240) s.dab = 1;
  s.model = in.pick({1, 2, 1}, {0, 3});
  s.sample_rate = in.pick({44100, 48000, 32000, 43900, 44300, 47800, 48200, 31800, 32200, 22050,
                           24000, 16000, 24200, 15800},
                          {44301, 0, -44100, 31799, 22251, 16201, 23799});
  s.bitrate_kbps = in.pick({8,   16,  24,  32,  40,  48,  56,  64,  80,  96, 112,
                            128, 144, 160, 176, 192, 224, 256, 320, 384, 448},
                           {0, 100, -64, 1000});
  s.emphasis = in.pick({0, 1, 3}, {2, 4, -1});
  s.copyright = in.pick({0, 1}, {2, -1});
  s.original = in.pick({0, 1}, {2, -1});
  s.crc = in.pick({0, 1}, {2, -1});
  return s;
}

// Creates the encoder as the input says, checking the code; null when refused.
ostrel_encoder* create(Input& in, const ostrel_settings& s) {
  const int expected = expected_create_code(s);
  ostrel_encoder* e = nullptr;
  int code;
  if (in.byte() % 8 == 7) {
    // A struct from a newer release that asks for something unknown: refused, whatever else.
    std::vector<unsigned char> newer(sizeof s + 8, 0);
    std::memcpy(newer.data(), &s, sizeof s);
    newer.back() = 1;
    code = ostrel_encoder_create_sized(reinterpret_cast<const ostrel_settings*>(newer.data()),
                                       newer.size(), &e);
    require(code == OSTREL_ERROR_INVALID_ARGUMENT && !e);
    return nullptr;
  }
  code = ostrel_encoder_create(&s, &e);
  if (code == OSTREL_ERROR_OUT_OF_MEMORY) return nullptr;
  require(code == expected && (code == OSTREL_OK) == (e != nullptr));
  return e;
}

constexpr size_t MAX_ROOM = 1 << 16;
constexpr unsigned char FILL = 0xA5;

// Room for a call whose bound is `bound`: the bound, a little less, a little, or none.
size_t choose_room(Input& in, size_t bound) {
  const uint8_t r = in.byte();
  size_t room = 0;
  switch (r % 4) {
    case 0:
      room = bound;
      break;
    case 1:
      room = bound - std::min<size_t>(bound, r >> 2);
      break;
    case 2:
      room = static_cast<size_t>(r) * 16;
      break;
    default:
      break;
  }
  return std::min(room, MAX_ROOM);
}

struct Run {
  ostrel_encoder* e = nullptr;
  int channels = 2;
  int threads = 1;
  bool dab = false;  // each frame waits for the next one before it is handed out
  bool finished = false;
  bool broken = false;                // out of memory: nothing more to check
  std::vector<int16_t> accepted;      // the samples of every accepted call
  std::vector<unsigned char> stream;  // the bytes of every accepted call
  size_t budget = 4 * 1152;           // samples per channel still to encode, to keep runs short
};

bool untouched(const std::vector<unsigned char>& out, size_t from) {
  return std::all_of(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                     [](unsigned char b) { return b == FILL; });
}

// One call's output buffer: exactly `room` bytes, so that a write past it is caught.
std::vector<unsigned char> buffer(size_t room) { return std::vector<unsigned char>(room, FILL); }

void encode_call(Run& run, Input& in) {
  const uint8_t how = in.byte();
  size_t count = static_cast<size_t>(in.byte() | in.byte() << 8) % 2400;
  const bool absurd = how >= 248;
  if (absurd) {
    static const size_t HUGE_COUNTS[] = {SIZE_MAX / 4, SIZE_MAX / 4 + 1, SIZE_MAX / 8,
                                         size_t{1} << 40, SIZE_MAX};
    count = HUGE_COUNTS[how % 5];
  } else {
    count = std::min(count, run.budget);
  }
  const bool null_pcm = how % 16 == 15;
  std::vector<int16_t> pcm(absurd ? 2 : count * static_cast<size_t>(run.channels) + 1);
  for (int16_t& v : pcm) v = in.sample();
  const size_t bound = ostrel_encode_bound(run.e, absurd ? 0 : count);
  const size_t room = choose_room(in, bound);
  std::vector<unsigned char> out = buffer(room);
  const uint64_t frames = ostrel_encoder_frames(run.e);
  size_t got = 12345;
  const int code = ostrel_encode(run.e, null_pcm ? nullptr : pcm.data(), count,
                                 room ? out.data() : nullptr, room, &got);
  if (code == OSTREL_ERROR_OUT_OF_MEMORY) {
    run.broken = true;
    return;
  }
  const bool invalid = (null_pcm && count) || count > SIZE_MAX / 4;
  if (invalid) {
    require(code == OSTREL_ERROR_INVALID_ARGUMENT);
  } else if (run.finished) {
    require(code == OSTREL_ERROR_FINISHED);
  } else {
    require(code == OSTREL_OK || code == OSTREL_ERROR_BUFFER_TOO_SMALL);
    // The bound is always enough room; an absurd count can never fit.
    if (code == OSTREL_ERROR_BUFFER_TOO_SMALL) require(absurd || room < bound);
    if (absurd) require(code == OSTREL_ERROR_BUFFER_TOO_SMALL);
  }
  if (code != OSTREL_OK) {
    require(got == 0 && untouched(out, 0) && ostrel_encoder_frames(run.e) == frames);
    return;
  }
  require(got <= room && untouched(out, got));
  run.stream.insert(run.stream.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
  run.accepted.insert(run.accepted.end(), pcm.begin(),
                      pcm.begin() + static_cast<std::ptrdiff_t>(count * run.channels));
  run.budget -= count;
  const size_t per_frame = static_cast<size_t>(ostrel_samples_per_frame(run.e));
  // Worker threads hand frames out later than they are complete.
  const size_t complete = run.accepted.size() / run.channels / per_frame;
  if (run.threads == 1)
    require(ostrel_encoder_frames(run.e) == (run.dab && complete > 0 ? complete - 1 : complete));
  else
    require(ostrel_encoder_frames(run.e) <= complete && ostrel_encoder_frames(run.e) >= frames);
}

void finish_call(Run& run, size_t room) {
  std::vector<unsigned char> out = buffer(room);
  size_t got = 12345;
  const int code = ostrel_encoder_finish(run.e, room ? out.data() : nullptr, room, &got);
  if (code == OSTREL_ERROR_OUT_OF_MEMORY) {
    run.broken = true;
    return;
  }
  if (run.finished) {
    require(code == OSTREL_ERROR_FINISHED);
  } else {
    require(code == OSTREL_OK || code == OSTREL_ERROR_BUFFER_TOO_SMALL);
    if (code == OSTREL_ERROR_BUFFER_TOO_SMALL) require(room < ostrel_encode_bound(run.e, 0));
  }
  if (code != OSTREL_OK) {
    require(got == 0 && untouched(out, 0));
    return;
  }
  require((got >= 1 || run.dab) && got <= room && untouched(out, got));
  run.stream.insert(run.stream.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
  run.finished = true;
}

// The same samples in one call and a finish, each with the bound's room.
std::vector<unsigned char> one_shot(ostrel_settings s, const std::vector<int16_t>& pcm) {
  s.threads = 1;
  ostrel_encoder* e = nullptr;
  require(ostrel_encoder_create(&s, &e) == OSTREL_OK);
  const size_t count = pcm.size() / static_cast<size_t>(s.channels);
  std::vector<unsigned char> out(ostrel_encode_bound(e, count));
  size_t n = 0, last = 0;
  require(ostrel_encode(e, count ? pcm.data() : nullptr, count, out.data(), out.size(), &n) ==
          OSTREL_OK);
  require(ostrel_encoder_finish(e, out.data() + n, out.size() - n, &last) == OSTREL_OK);
  out.resize(n + last);
  ostrel_encoder_destroy(e);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const ostrel_settings s = read_settings(in);
  Run run;
  run.e = create(in, s);
  if (!run.e) return 0;
  run.channels = s.channels;
  run.threads = s.threads;
  run.dab = s.dab != 0;
  require(ostrel_samples_per_frame(run.e) == (s.layer == 1 ? 384 : 1152));
  for (int calls = 0; calls < 64 && !in.empty() && !run.broken; ++calls) {
    if (in.byte() % 8 == 5)
      finish_call(run, choose_room(in, ostrel_encode_bound(run.e, 0)));
    else
      encode_call(run, in);
  }
  if (!run.broken && !run.finished) finish_call(run, ostrel_encode_bound(run.e, 0));
  if (!run.broken) require(run.finished && run.stream == one_shot(s, run.accepted));
  ostrel_encoder_destroy(run.e);
  return 0;
}
