#include "errors.h"

#include <pybind11/pybind11.h>

#include <climits>

#include "ostrel/common.h"

namespace py = pybind11;

namespace ostrel_python {

void raise_error(int code, const std::string& what, bool settings) {
  // The classes live in Python, so that they can be documented and subclassed there.
  const py::object errors = py::module_::import("ostrel._errors");
  // Memory or a thread running short says nothing about the settings.
  const bool refused =
      settings && code != OSTREL_ERROR_OUT_OF_MEMORY && code != OSTREL_ERROR_RESOURCE;
  const py::object type = errors.attr(refused ? "SettingsError" : "Error");
  std::string message = ostrel_error_string(code);
  if (!what.empty()) message += " (" + what + ")";
  const py::object error = type(message, code);
  PyErr_SetObject(type.ptr(), error.ptr());
  throw py::error_already_set();
}

int library_int(const py::int_& value, int beyond) {
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
  return overflow == 0 && v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : beyond;
}

}  // namespace ostrel_python
