// ostrel._ostrel.probe_stream: what a whole stream in a bytes-like object is, from its first
// confirmed frame, without decoding.
#include <pybind11/pybind11.h>

#include "bindings.h"
#include "errors.h"
#include "ostrel/decoder.h"

namespace py = pybind11;

namespace ostrel_python {

void bind_stream_info(py::module_& m) {
  // A dict of the info's fields, or None when the data hold no confirmed frame.
  m.def(
      "probe_stream",
      [](const py::object& data) -> py::object {
        Py_buffer view{};
        if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
        ostrel_stream_info info{};
        int code;
        {
          py::gil_scoped_release unlocked;
          code = ostrel_probe_stream(view.buf, static_cast<size_t>(view.len), &info);
        }
        PyBuffer_Release(&view);
        if (code == OSTREL_END) return py::none();
        if (code != OSTREL_OK) raise_error(code, "info");
        py::dict out;
        out["version"] = info.version;
        out["layer"] = info.layer;
        out["sample_rate"] = info.sample_rate;
        out["channels"] = info.channels;
        out["mode"] = info.mode;
        out["bitrate_kbps"] = info.bitrate_kbps;
        out["frame_bytes"] = info.frame_bytes;
        out["samples_per_frame"] = info.samples_per_frame;
        out["first_frame_offset"] = info.first_frame_offset;
        out["duration_estimate"] = info.duration_samples;
        out["duration_exact"] = info.duration_exact != 0;
        return out;
      },
      py::arg("data"));
}

}  // namespace ostrel_python
