// ostrel._ostrel.Encoder: one libostrel encoder, its settings as the library's numbers. The
// package's Encoder maps names and defaults onto it and checks the arrays it hands in.
#include "ostrel/encoder.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "bindings.h"
#include "errors.h"

namespace py = pybind11;

namespace ostrel_python {
namespace {

// The number is the one handed to the library, which may have been refused, so one outside 0-3
// must still give a printable name.
const char* mode_name(int mode) {
  static const char* const NAMES[] = {"stereo", "joint_stereo", "dual_channel", "mono"};
  return mode >= 0 && mode <= 3 ? NAMES[mode] : "unknown";
}

// "a, b or c" of the library's list.
std::string listed(const int* values, size_t count) {
  // With 32000, 44100 and 48000 this gives "32000, 44100 or 48000". The first value is tested
  // before the last, so a single value stands without " or "; a count of 0 gives an empty string.
  std::string list;
  for (size_t i = 0; i < count; ++i)
    list += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::to_string(values[i]);
  return list;
}

// The settings as given, for messages: the Python integers, not what reached the library.
struct Given {
  py::int_ layer, mode, model, channels, sample_rate, bitrate_kbps, emphasis, threads;
};

// Taking Python's own repr keeps an integer too large for a C int readable in the message.
std::string text(const py::int_& value) { return py::repr(value).cast<std::string>(); }

// What the refused settings were, and what the library takes there.
std::string describe(int code, const ostrel_settings& s, const Given& g) {
  const std::string layer = "layer " + text(g.layer);
  const std::string mode = std::string("mode ") + mode_name(s.mode);
  // Both lookups below are told the array holds 16 values, and their count is cut to 16 as well,
  // so listed never reads past the end.
  int values[16];
  switch (code) {
    case OSTREL_ERROR_SAMPLE_RATE: {
      const size_t count = std::min(ostrel_sample_rates(values, 16), size_t{16});
      return text(g.sample_rate) + " Hz; ostrel encodes " + listed(values, count) +
             " Hz, each within 200 Hz";
    }
    case OSTREL_ERROR_BITRATE: {
      // The lookup needs the library's numbers, so it reads `s`; the refused bitrate itself is
      // printed from `g`, as the caller gave it.
      const size_t count = std::min(
          ostrel_bitrates_allowed(s.layer, s.sample_rate, s.channels, values, 16), size_t{16});
      return text(g.bitrate_kbps) + " kbit/s at " + std::to_string(s.sample_rate) + " Hz, " +
             layer + ", " + mode + "; allowed there: " + listed(values, count) + " kbit/s";
    }
    default:
      return layer + ", " + mode + ", " + text(g.channels) + " channels, psymodel " +
             text(g.model) + ", emphasis " + text(g.emphasis) + ", threads " + text(g.threads);
  }
}

// With DAB, what DAB alone refuses is the library's own line ("DAB: ...").
std::string why(int code, const ostrel_settings& s, const Given& given) {
  // The same settings are checked again with DAB and its PAD bytes off. If they pass, DAB alone
  // caused the refusal and the second check fills `line`. If they fail too, as with a bitrate
  // refused either way, `line` stays empty and describe names the setting.
  ostrel_settings plain = s;
  plain.dab = plain.pad_bytes = 0;
  char line[128] = "";
  if (s.dab && ostrel_check_settings(&plain, nullptr, 0) == OSTREL_OK)
    ostrel_check_settings(&s, line, sizeof line);
  return line[0] ? std::string(line) : describe(code, s, given);
}

// Calls that change the encoder or read its frame count take `busy_`. Wherever a method gives up
// the GIL, it does so before locking and takes it back only after unlocking, so a thread holding
// `busy_` never waits for the GIL.
class Encoder {
 public:
  Encoder(const py::int_& layer, const py::int_& mode, const py::int_& model,
          const py::int_& channels, const py::int_& sample_rate, const py::int_& bitrate_kbps,
          const py::int_& emphasis, bool copyright, bool original, bool crc,
          const py::int_& threads, bool dab, int pad_bytes) {
    ostrel_settings s;
    ostrel_settings_init(&s);
    s.layer = library_int(layer, -1);
    s.mode = library_int(mode, -1);
    s.model = library_int(model, -1);
    s.channels = library_int(channels, -1);
    s.sample_rate = library_int(sample_rate, 0);
    s.bitrate_kbps = library_int(bitrate_kbps, 0);
    s.emphasis = library_int(emphasis, -1);
    s.copyright = copyright;
    s.original = original;
    s.crc = crc;
    s.threads = library_int(threads, -1);
    s.dab = dab ? 1 : 0;
    s.pad_bytes = pad_bytes;
    int code;
    {
      // The settings are plain C values by now, so creation needs no Python object. The scope
      // closes before the error path, whose messages call repr and need the GIL.
      py::gil_scoped_release unlocked;
      code = ostrel_encoder_create(&s, &encoder_);
    }
    if (code != OSTREL_OK) {
      const Given given{layer, mode, model, channels, sample_rate, bitrate_kbps, emphasis, threads};
      // Any refusal except lack of memory is put down to the arguments, and raised as the
      // ValueError that check_dab also asks for.
      raise_error(code, why(code, s, given), code != OSTREL_ERROR_OUT_OF_MEMORY);
    }
    channels_ = s.channels;
  }
  ~Encoder() { ostrel_encoder_destroy(encoder_); }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // `samples`: interleaved values, a whole number of sample frames.
  py::bytes encode(const py::array_t<int16_t, py::array::c_style>& samples) {
    // size() counts the values over all dimensions, and c_style makes them contiguous in row
    // order, so an array of shape (n, channels) is already interleaved. For 2 channels, 2304
    // values make 1152 sample frames, while 2303 are refused before the encoder sees them.
    const auto values = static_cast<size_t>(samples.size());
    if (values % static_cast<size_t>(channels_) != 0)
      throw py::value_error("samples are not a whole number of sample frames");
    return code_call(values / static_cast<size_t>(channels_), samples.data(), "encode");
  }

  // The null pointer is what makes code_call finish the stream instead of encoding.
  py::bytes finish() { return code_call(0, nullptr, "finish"); }

  // DAB: the label from the next frame on (`label`'s bytes as they are, in `charset`).
  void set_label(const py::bytes& label, int charset) {
    // The copy carries its own length, so zero bytes inside the label are passed on.
    const std::string bytes = label;
    check_dab(locked_call([&] {
                return ostrel_encoder_set_label(encoder_, bytes.data(), bytes.size(), charset);
              }),
              "set_label");
  }

  void remove_label() {
    check_dab(locked_call([&] { return ostrel_encoder_remove_label(encoder_); }), "remove_label");
  }

  void set_raw_xpad(const py::bytes& data, int kind, bool ci_flag) {
    const std::string bytes = data;
    check_dab(locked_call([&] {
                return ostrel_encoder_set_raw_xpad(
                    encoder_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    kind, ci_flag ? 1 : 0);
              }),
              "set_raw_xpad");
  }

  int samples_per_frame() const { return ostrel_samples_per_frame(encoder_); }

  uint64_t frames() {
    // Dropped before waiting for the lock, so that a long encode on another thread does not stall
    // the whole interpreter.
    py::gil_scoped_release unlocked;
    const std::lock_guard<std::mutex> hold(busy_);
    return ostrel_encoder_frames(encoder_);
  }

 private:
  template <typename Body>
  int locked_call(Body body) {
    // The GIL stays held while this waits. That cannot deadlock, because code_call and frames
    // release the lock before they take the GIL back; a body that released and retook the GIL
    // under the lock would break this.
    const std::lock_guard<std::mutex> hold(busy_);
    return body();
  }

  // The label calls refuse what the encoder cannot send: a ValueError.
  static void check_dab(int code, const char* what) {
    // Tested first, since the general case below would raise it without the ValueError flag.
    if (code == OSTREL_ERROR_INVALID_ARGUMENT) raise_error(code, what, true);
    if (code != OSTREL_OK) raise_error(code, what);
  }

  // One ostrel_encode (pcm given) or ostrel_encoder_finish (pcm null) without the GIL; the
  // encoder's lock keeps two threads from using it at once.
  py::bytes code_call(size_t samples_per_channel, const int16_t* pcm, const char* what) {
    std::unique_ptr<unsigned char[]> out;
    size_t written = 0;
    int code;
    {
      // Declared before the lock, so destroyed after it: the lock is free before this thread waits
      // for the GIL.
      py::gil_scoped_release unlocked;
      const std::lock_guard<std::mutex> hold(busy_);
      // Asked under the same lock as the call that fills the buffer, so no other thread can change
      // the encoder between the two.
      const size_t bound = ostrel_encode_bound(encoder_, samples_per_channel);
      // Plain new leaves the bytes unset, where make_unique would zero them all first. If it
      // throws, unwinding frees the lock and restores the GIL.
      out.reset(new unsigned char[bound]);
      code = pcm ? ostrel_encode(encoder_, pcm, samples_per_channel, out.get(), bound, &written)
                 : ostrel_encoder_finish(encoder_, out.get(), bound, &written);
    }
    if (code != OSTREL_OK) raise_error(code, what);
    // Copies just the bytes written, not the whole bound, and creates a Python object, so it must
    // come after the scope without the GIL.
    return py::bytes(reinterpret_cast<const char*>(out.get()), written);
  }

  ostrel_encoder* encoder_ = nullptr;
  int channels_ = 2;
  std::mutex busy_;
};

}  // namespace

void bind_encoder(py::module_& m) {
  m.attr("CHARSET_UTF8") = OSTREL_CHARSET_UTF8;
  m.attr("CHARSET_EBU_LATIN") = OSTREL_CHARSET_EBU_LATIN;
  m.def("stream_sample_rate", &ostrel_stream_sample_rate, py::arg("sample_rate"));
  m.def("default_bitrate", &ostrel_default_bitrate_kbps, py::arg("layer"), py::arg("sample_rate"));
  // The types in py::init repeat the constructor's parameters, and the names pair with them by
  // position. Swapping two names of the same type still compiles but sends values to the wrong
  // setting.
  py::class_<Encoder>(m, "Encoder")
      .def(py::init<const py::int_&, const py::int_&, const py::int_&, const py::int_&,
                    const py::int_&, const py::int_&, const py::int_&, bool, bool, bool,
                    const py::int_&, bool, int>(),
           py::arg("layer"), py::arg("mode"), py::arg("model"), py::arg("channels"),
           py::arg("sample_rate"), py::arg("bitrate_kbps"), py::arg("emphasis"),
           py::arg("copyright"), py::arg("original"), py::arg("crc"), py::arg("threads"),
           py::arg("dab") = false, py::arg("pad_bytes") = 0)
      .def("encode", &Encoder::encode, py::arg("samples"))
      .def("set_label", &Encoder::set_label, py::arg("label"), py::arg("charset"))
      .def("remove_label", &Encoder::remove_label)
      .def("set_raw_xpad", &Encoder::set_raw_xpad, py::arg("data"), py::arg("kind"),
           py::arg("ci_flag"))
      .def("finish", &Encoder::finish)
      .def_property_readonly("samples_per_frame", &Encoder::samples_per_frame)
      .def_property_readonly("frames", &Encoder::frames);
}

}  // namespace ostrel_python
