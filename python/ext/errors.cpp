#include "errors.h"

#include <pybind11/pybind11.h>

#include "ostrel/common.h"

namespace py = pybind11;

namespace ostrel_python {

void raise_error(int code, const std::string& what, bool settings) {
  // The classes live in Python, so that they can be documented and subclassed there.
  const py::object errors = py::module_::import("ostrel._errors");
  const py::object type = errors.attr(settings ? "SettingsError" : "Error");
  std::string message = ostrel_error_string(code);
  if (!what.empty()) message += " (" + what + ")";
  const py::object error = type(message, code);
  PyErr_SetObject(type.ptr(), error.ptr());
  throw py::error_already_set();
}

}  // namespace ostrel_python
