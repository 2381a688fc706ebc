// ostrel._ostrel.Decoder and Frame: one libostrel decoder, fed bytes-like objects, handing out
// frames one at a time, the samples of every frame decodable so far, or those of a whole stream
// decoded in one call.
#include "ostrel/decoder.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings.h"
#include "errors.h"
#include "samples.h"

namespace py = pybind11;

namespace ostrel_python {
namespace {

// A whole stream is fed in pieces of this size, decoding between them, so that the decoder
// never holds more than a piece and a frame.
constexpr size_t FEED_PIECE = 64 * 1024;

struct Frame {
  py::array samples;  // int16, shape (samples_per_channel, channels)
  ostrel_frame_info info;
  // DAB: the current label as of this frame, its character set and the frame's X-PAD.
  std::string label;
  int charset = 0;
  std::string xpad;
};

// A label as text: UTF-8 as sent (malformed bytes replaced), EBU Latin's ASCII range as it is
// and its other characters as U+FFFD.
py::str label_text(const std::string& label, int charset) {
  if (charset == OSTREL_CHARSET_UTF8)
    return py::reinterpret_steal<py::str>(
        PyUnicode_DecodeUTF8(label.data(), static_cast<py::ssize_t>(label.size()), "replace"));
  std::string ascii;
  for (const char c : label)
    ascii += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : std::string("\xEF\xBF\xBD");
  return py::str(ascii);
}

// The channels and rate of the first frame: what a WAVE file of the samples declares.
struct FirstFormat {
  int channels;
  int rate_hz;
};

// A bytes-like object's bytes, held for as long as this lives.
class BytesView {
 public:
  explicit BytesView(const py::handle& object) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  ~BytesView() { PyBuffer_Release(&view_); }
  BytesView(const BytesView&) = delete;
  BytesView& operator=(const BytesView&) = delete;
  const uint8_t* data() const { return static_cast<const uint8_t*>(view_.buf); }
  size_t size() const { return static_cast<size_t>(view_.len); }

 private:
  Py_buffer view_{};
};

class Decoder {
 public:
  Decoder(bool half_rate, const py::int_& threads, bool dab) : half_rate_(half_rate), dab_(dab) {
    ostrel_decoder_settings settings;
    ostrel_decoder_settings_init(&settings);
    settings.half_rate = half_rate ? 1 : 0;
    settings.dab = dab ? 1 : 0;
    settings.threads = library_int(threads, -1);
    int code;
    {
      py::gil_scoped_release unlocked;
      code = ostrel_decoder_create_with(&settings, &decoder_);
    }
    if (code != OSTREL_OK)
      raise_error(code, "threads " + py::repr(threads).cast<std::string>(),
                  code != OSTREL_ERROR_OUT_OF_MEMORY);
  }
  ~Decoder() { ostrel_decoder_destroy(decoder_); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  void feed(const py::object& data) {
    const BytesView bytes(data);
    check(locked([&] { return ostrel_decoder_feed(decoder_, bytes.data(), bytes.size()); }),
          "feed");
  }

  void finish() {
    check(locked([&] { return ostrel_decoder_finish(decoder_); }), "finish");
  }

  // Back to the state of a new decoder with the same settings.
  void reset() {
    check(locked([&] {
            const int code = ostrel_decoder_reset(decoder_);
            if (code == OSTREL_OK) format_.reset();
            return code;
          }),
          "reset");
  }

  // The next frame, or None when it needs more input or the stream has ended.
  py::object next_frame() {
    int16_t pcm[OSTREL_MAX_FRAME_SAMPLES];
    ostrel_frame_info info;
    std::string label, xpad;
    int charset = 0;
    const int code = locked([&] {
      const int decoded = decode_one(pcm, info);
      if (decoded == OSTREL_OK && dab_) {
        char text[OSTREL_MAX_LABEL_BYTES + 1];
        label.assign(text, ostrel_decoder_label(decoder_, text, sizeof text, &charset));
        unsigned char bytes[256];
        xpad.assign(reinterpret_cast<const char*>(bytes),
                    ostrel_decoder_xpad(decoder_, bytes, sizeof bytes));
      }
      return decoded;
    });
    if (code == OSTREL_NEED_INPUT || code == OSTREL_END) return py::none();
    check(code, "decoding a frame");
    const auto n = static_cast<py::ssize_t>(info.samples_per_channel);
    py::array_t<int16_t> samples({n, static_cast<py::ssize_t>(info.channels)});
    std::copy_n(pcm, n * info.channels, samples.mutable_data());
    return py::cast(Frame{std::move(samples), info, std::move(label), charset, std::move(xpad)});
  }

  // The interleaved samples of every frame that can be decoded now, each frame with its own
  // channel count.
  py::array_t<int16_t> drain() {
    Samples values;
    check(locked([&] { return drain_into(values); }), "decoding a frame");
    return values.to_array();
  }

  // A whole stream, fed in pieces and finished.
  py::array_t<int16_t> decode_all(const py::object& data) {
    const BytesView bytes(data);
    Samples values;
    check(locked([&] {
            ostrel_stream_info info{};
            if (ostrel_probe_stream(bytes.data(), bytes.size(), &info) == OSTREL_OK)
              values.expect(info.duration_samples * static_cast<uint64_t>(info.channels) /
                            (half_rate_ ? 2 : 1));
            int code = OSTREL_OK;
            for (size_t at = 0; code == OSTREL_OK && at < bytes.size(); at += FEED_PIECE) {
              code = ostrel_decoder_feed(decoder_, bytes.data() + at,
                                         std::min(FEED_PIECE, bytes.size() - at));
              if (code == OSTREL_OK) code = drain_into(values);
            }
            if (code == OSTREL_OK) code = ostrel_decoder_finish(decoder_);
            return code == OSTREL_OK ? drain_into(values) : code;
          }),
          "decode");
    return values.to_array();
  }

  // (channels, the stream's rate in Hz) of the first frame, None before the first frame.
  py::object first_format() {
    const std::optional<FirstFormat> format = locked([&] { return format_; });
    if (!format) return py::none();
    return py::make_tuple(format->channels, format->rate_hz);
  }

  uint64_t bytes_skipped() {
    return locked([&] { return ostrel_decoder_bytes_skipped(decoder_); });
  }

  bool half_rate() const { return half_rate_; }

  uint64_t scf_crc_errors() {
    return locked([&] { return ostrel_decoder_scf_crc_errors(decoder_); });
  }

  // The damage counts of the frames returned so far (since a reset or seek).
  ostrel_decoder_stats stats() {
    ostrel_decoder_stats s{};
    check(locked([&] { return ostrel_decoder_get_stats(decoder_, &s); }), "stats");
    return s;
  }

  // Seeks to per-channel sample `sample`: returns the byte offset to feed from.
  uint64_t seek(uint64_t sample) {
    uint64_t from = 0;
    check(locked([&] { return ostrel_decoder_seek(decoder_, sample, &from); }), "seek");
    return from;
  }

 private:
  // Runs `body` without the GIL, so that other Python threads run meanwhile, and under the
  // decoder's lock, so that no two threads use the decoder at once.
  template <typename Body>
  auto locked(Body body) -> decltype(body()) {
    py::gil_scoped_release unlocked;
    const std::lock_guard<std::mutex> hold(busy_);
    return body();
  }

  static void check(int code, const char* what) {
    if (code != OSTREL_OK) raise_error(code, what);
  }

  int decode_one(int16_t* pcm, ostrel_frame_info& info) {
    const int code = ostrel_decode_frame(decoder_, pcm, &info);
    if (code == OSTREL_OK && !format_) format_ = FirstFormat{info.channels, info.sample_rate};
    return code;
  }

  // OSTREL_OK once no frame is left to decode for now.
  int drain_into(Samples& values) {
    ostrel_frame_info info;
    for (;;) {
      int16_t* pcm;
      try {
        pcm = values.room(OSTREL_MAX_FRAME_SAMPLES);
      } catch (const std::bad_alloc&) {
        return OSTREL_ERROR_OUT_OF_MEMORY;
      }
      const int code = decode_one(pcm, info);
      if (code == OSTREL_NEED_INPUT || code == OSTREL_END) return OSTREL_OK;
      if (code != OSTREL_OK) return code;
      values.commit(static_cast<size_t>(info.samples_per_channel * info.channels));
    }
  }

  ostrel_decoder* decoder_ = nullptr;
  bool half_rate_;
  bool dab_;
  std::optional<FirstFormat> format_;
  std::mutex busy_;
};

constexpr const char* FRAME_DOC =
    "One decoded frame: samples, an int16 array of shape (samples_per_channel, channels), and\n"
    "the frame's header fields and decoding results:\n\n"
    "frame_number: 0 for the first frame\n"
    "layer: 1 or 2; 3 for a Layer III frame, counted but not decoded (its samples are empty)\n"
    "mode: the header's mode, 0-3 (ostrel.MODES names them); mode_extension: 0-3\n"
    "bitrate_kbps: kbit/s; sample_rate: the frame's rate in Hz, at half rate too\n"
    "channels: 1 or 2; samples_per_channel: 384 or 1152, half at half rate, 0 for Layer III\n"
    "crc_protected: the frame carries a CRC word; crc_failed: it did not match, and the\n"
    "frame's samples are silence\n"
    "clipped: output samples that had to be clipped\n"
    "emphasis: the header's 0-3; copyright, original: the header's bits\n"
    "bytes_missing: bytes the frame lacked where the stream ended inside it (0: whole)\n"
    "With a DAB decoder: scf_crc_checked: the scale factors were checked against the\n"
    "scale-factor CRC of the frame before; scf_crc_failed_groups: the groups that failed, bit k\n"
    "for group k (subbands 0-3, 4-7, 8-15, 16 and up), muted; label_changed: this frame\n"
    "completed a new Dynamic Label or removed it; label: the current label as text ('' for\n"
    "none), label_bytes and label_charset ('utf8' or 'ebu_latin') as sent; xpad: the frame's\n"
    "X-PAD bytes in logical order";

template <typename Field>
auto info_field(Field ostrel_frame_info::*field) {
  return [field](const Frame& f) { return f.info.*field; };
}

template <typename Field>
auto info_flag(Field ostrel_frame_info::*field) {
  return [field](const Frame& f) { return f.info.*field != 0; };
}

}  // namespace

void bind_decoder(py::module_& m) {
  m.attr("PROBE_BYTES") = OSTREL_PROBE_BYTES;
  // For tests: the processor time per byte beyond which a huge page counts as slow (the
  // setting before is returned).
  m.def(
      "_slow_huge_page_ns_per_byte", [](double ns) { return slow_huge_ns_per_byte.exchange(ns); },
      py::arg("ns"));
  py::class_<Frame>(m, "Frame", FRAME_DOC)
      .def_readonly("samples", &Frame::samples)
      .def_property_readonly("frame_number", info_field(&ostrel_frame_info::frame_number))
      .def_property_readonly("layer", info_field(&ostrel_frame_info::layer))
      .def_property_readonly("mode", info_field(&ostrel_frame_info::mode))
      .def_property_readonly("mode_extension", info_field(&ostrel_frame_info::mode_extension))
      .def_property_readonly("bitrate_kbps", info_field(&ostrel_frame_info::bitrate_kbps))
      .def_property_readonly("sample_rate", info_field(&ostrel_frame_info::sample_rate))
      .def_property_readonly("channels", info_field(&ostrel_frame_info::channels))
      .def_property_readonly("crc_protected", info_flag(&ostrel_frame_info::crc_protected))
      .def_property_readonly("crc_failed", info_flag(&ostrel_frame_info::crc_failed))
      .def_property_readonly("clipped", info_field(&ostrel_frame_info::clipped))
      .def_property_readonly("samples_per_channel",
                             info_field(&ostrel_frame_info::samples_per_channel))
      .def_property_readonly("emphasis", info_field(&ostrel_frame_info::emphasis))
      .def_property_readonly("copyright", info_flag(&ostrel_frame_info::copyright))
      .def_property_readonly("original", info_flag(&ostrel_frame_info::original))
      .def_property_readonly("scf_crc_checked", info_flag(&ostrel_frame_info::scf_crc_checked))
      .def_property_readonly("scf_crc_failed_groups",
                             info_field(&ostrel_frame_info::scf_crc_failed_groups))
      .def_property_readonly("label_changed", info_flag(&ostrel_frame_info::label_changed))
      .def_property_readonly("label", [](const Frame& f) { return label_text(f.label, f.charset); })
      .def_property_readonly("label_bytes", [](const Frame& f) { return py::bytes(f.label); })
      .def_property_readonly(
          "label_charset",
          [](const Frame& f) { return f.charset == OSTREL_CHARSET_UTF8 ? "utf8" : "ebu_latin"; })
      .def_property_readonly("xpad", [](const Frame& f) { return py::bytes(f.xpad); })
      .def_property_readonly("bytes_missing", info_field(&ostrel_frame_info::bytes_missing))
      .def("__repr__",
           [](const Frame& f) {
             const ostrel_frame_info& i = f.info;
             return "<ostrel.Frame " + std::to_string(i.frame_number) + ": layer " +
                    std::to_string(i.layer) + ", " + std::to_string(i.bitrate_kbps) + " kbit/s, " +
                    std::to_string(i.sample_rate) + " Hz, " + std::to_string(i.channels) +
                    " channels, " + std::to_string(i.samples_per_channel) + " samples>";
           })
      .attr("__module__") = "ostrel";

  py::class_<Decoder>(m, "Decoder")
      .def(py::init<bool, const py::int_&, bool>(), py::arg("half_rate"), py::arg("threads"),
           py::arg("dab") = false)
      .def("feed", &Decoder::feed, py::arg("data"))
      .def("finish", &Decoder::finish)
      .def("reset", &Decoder::reset)
      .def("next_frame", &Decoder::next_frame)
      .def("drain", &Decoder::drain)
      .def("decode_all", &Decoder::decode_all, py::arg("data"))
      .def("first_format", &Decoder::first_format)
      .def_property_readonly("bytes_skipped", &Decoder::bytes_skipped)
      .def("seek", &Decoder::seek, py::arg("sample"))
      .def("stats",
           [](Decoder& d) {
             const ostrel_decoder_stats s = d.stats();
             py::dict out;
             out["crc_failures"] = s.crc_failures;
             out["cut_short"] = s.cut_short;
             out["bytes_missing"] = s.bytes_missing;
             out["format_changes"] = s.format_changes;
             out["rate_changes"] = s.rate_changes;
             out["channel_changes"] = s.channel_changes;
             return out;
           })
      .def_property_readonly("half_rate", &Decoder::half_rate)
      .def_property_readonly("scf_crc_errors", &Decoder::scf_crc_errors);
}

}  // namespace ostrel_python
