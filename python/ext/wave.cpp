// The library's WAVE code for the package's encode_file and decode_file: the same header walk,
// signatures and header writer as the programs', with the file read in Python.
#include "ostrel/wave.h"

#include <pybind11/pybind11.h>

#include <exception>
#include <string>

#include "bindings.h"
#include "ostrel/decoder.h"

namespace py = pybind11;

namespace ostrel_python {
namespace {

// The walk's source: a Python callable (offset, length) -> bytes, fewer at the end of the file.
// What it raises stops the walk and is raised again once the walk returns.
struct Source {
  py::object bytes_at;
  std::string held;  // the bytes of the latest request, valid until the next one
  std::exception_ptr failure;
};

const unsigned char* source_bytes(void* context, uint64_t offset, size_t length) {
  auto& source = *static_cast<Source*>(context);
  if (source.failure) return nullptr;
  try {
    source.held = source.bytes_at(offset, length).cast<std::string>();
  } catch (...) {
    source.failure = std::current_exception();
    return nullptr;
  }
  if (source.held.size() < length) return nullptr;
  return reinterpret_cast<const unsigned char*>(source.held.data());
}

py::tuple read_wave(const py::object& bytes_at) {
  Source source{bytes_at, {}, nullptr};
  ostrel_wave_info info;
  ostrel_wave_read(source_bytes, &source, &info);
  if (source.failure) std::rethrow_exception(source.failure);
  return py::make_tuple(info.status, info.format_tag, info.channels, info.bits_per_sample,
                        info.sample_rate, info.data_offset, info.data_size);
}

// The library's line saying why ostrel refuses a file read_wave walked (its tuple).
std::string wave_refusal(const py::tuple& found) {
  ostrel_wave_info info{};
  info.status = found[0].cast<int>();
  info.format_tag = found[1].cast<int>();
  info.channels = found[2].cast<int>();
  info.bits_per_sample = found[3].cast<int>();
  info.sample_rate = found[4].cast<uint32_t>();
  char why[128];
  ostrel_wave_refusal(&info, why, sizeof why);
  return why;
}

py::object non_pcm_kind(const py::bytes& start, bool complete) {
  const std::string bytes = start;
  const char* kind = ostrel_non_pcm_kind(bytes.data(), bytes.size(), complete ? 1 : 0);
  return kind ? py::object(py::str(kind)) : py::object(py::none());
}

py::bytes wave_header(int channels, uint32_t sample_rate, uint64_t data_bytes) {
  unsigned char header[OSTREL_WAVE_HEADER_BYTES];
  ostrel_wave_header(header, channels, sample_rate, data_bytes);
  return py::bytes(reinterpret_cast<const char*>(header), sizeof header);
}

}  // namespace

void bind_wave(py::module_& m) {
  m.def("read_wave", &read_wave, py::arg("bytes_at"));
  m.def("wave_refusal", &wave_refusal, py::arg("found"));
  m.def("non_pcm_kind", &non_pcm_kind, py::arg("start"), py::arg("complete"));
  m.def("wave_header", &wave_header, py::arg("channels"), py::arg("sample_rate"),
        py::arg("data_bytes"));
  m.attr("WAVE_PCM") = OSTREL_WAVE_PCM;
  m.attr("WAVE_NOT_WAVE") = OSTREL_WAVE_NOT_WAVE;
}

}  // namespace ostrel_python
