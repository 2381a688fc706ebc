// ostrel._ostrel.Encoder: one libostrel encoder, its settings as the library's numbers. The
// package's Encoder maps names and defaults onto it and checks the arrays it hands in.
#include "ostrel/encoder.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "bindings.h"
#include "errors.h"

namespace py = pybind11;

namespace ostrel_python {
namespace {

const char* mode_name(int mode) {
  static const char* const NAMES[] = {"stereo", "joint_stereo", "dual_channel", "mono"};
  return mode >= 0 && mode <= 3 ? NAMES[mode] : "unknown";
}

// What the refused settings were, for the message of the code that refused them.
std::string describe(int code, const ostrel_settings& s) {
  const std::string layer = "layer " + std::to_string(s.layer);
  const std::string mode = std::string("mode ") + mode_name(s.mode);
  switch (code) {
    case OSTREL_ERROR_SAMPLE_RATE:
      return std::to_string(s.sample_rate) + " Hz";
    case OSTREL_ERROR_BITRATE:
      return std::to_string(s.bitrate_kbps) + " kbit/s at " + std::to_string(s.sample_rate) +
             " Hz, " + layer + ", " + mode;
    default:
      return layer + ", " + mode + ", " + std::to_string(s.channels) + " channels, psymodel " +
             std::to_string(s.model) + ", emphasis " + std::to_string(s.emphasis) + ", threads " +
             std::to_string(s.threads);
  }
}

class Encoder {
 public:
  Encoder(int layer, int mode, int model, int channels, int sample_rate, int bitrate_kbps,
          int emphasis, bool copyright, bool original, bool crc, int threads) {
    ostrel_settings s;
    ostrel_settings_init(&s);
    s.layer = layer;
    s.mode = mode;
    s.model = model;
    s.channels = channels;
    s.sample_rate = sample_rate;
    s.bitrate_kbps = bitrate_kbps;
    s.emphasis = emphasis;
    s.copyright = copyright;
    s.original = original;
    s.crc = crc;
    s.threads = threads;
    int code;
    {
      py::gil_scoped_release unlocked;
      code = ostrel_encoder_create(&s, &encoder_);
    }
    if (code != OSTREL_OK) raise_error(code, describe(code, s), code != OSTREL_ERROR_OUT_OF_MEMORY);
    channels_ = channels;
  }
  ~Encoder() { ostrel_encoder_destroy(encoder_); }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // `samples`: interleaved values, a whole number of sample frames.
  py::bytes encode(const py::array_t<int16_t, py::array::c_style>& samples) {
    const auto values = static_cast<size_t>(samples.size());
    if (values % static_cast<size_t>(channels_) != 0)
      throw py::value_error("samples are not a whole number of sample frames");
    return code_call(values / static_cast<size_t>(channels_), samples.data(), "encode");
  }

  py::bytes finish() { return code_call(0, nullptr, "finish"); }

  int samples_per_frame() const { return ostrel_samples_per_frame(encoder_); }

  uint64_t frames() {
    py::gil_scoped_release unlocked;
    const std::lock_guard<std::mutex> hold(busy_);
    return ostrel_encoder_frames(encoder_);
  }

 private:
  // One ostrel_encode (pcm given) or ostrel_encoder_finish (pcm null) without the GIL; the
  // encoder's lock keeps two threads from using it at once.
  py::bytes code_call(size_t samples_per_channel, const int16_t* pcm, const char* what) {
    std::unique_ptr<unsigned char[]> out;
    size_t written = 0;
    int code;
    {
      py::gil_scoped_release unlocked;
      const std::lock_guard<std::mutex> hold(busy_);
      const size_t bound = ostrel_encode_bound(encoder_, samples_per_channel);
      out.reset(new unsigned char[bound]);
      code = pcm ? ostrel_encode(encoder_, pcm, samples_per_channel, out.get(), bound, &written)
                 : ostrel_encoder_finish(encoder_, out.get(), bound, &written);
    }
    if (code != OSTREL_OK) raise_error(code, what);
    return py::bytes(reinterpret_cast<const char*>(out.get()), written);
  }

  ostrel_encoder* encoder_ = nullptr;
  int channels_ = 2;
  std::mutex busy_;
};

}  // namespace

void bind_encoder(py::module_& m) {
  m.def("default_bitrate", &ostrel_default_bitrate_kbps, py::arg("layer"), py::arg("sample_rate"));
  py::class_<Encoder>(m, "Encoder")
      .def(py::init<int, int, int, int, int, int, int, bool, bool, bool, int>(), py::arg("layer"),
           py::arg("mode"), py::arg("model"), py::arg("channels"), py::arg("sample_rate"),
           py::arg("bitrate_kbps"), py::arg("emphasis"), py::arg("copyright"), py::arg("original"),
           py::arg("crc"), py::arg("threads"))
      .def("encode", &Encoder::encode, py::arg("samples"))
      .def("finish", &Encoder::finish)
      .def_property_readonly("samples_per_frame", &Encoder::samples_per_frame)
      .def_property_readonly("frames", &Encoder::frames);
}

}  // namespace ostrel_python
