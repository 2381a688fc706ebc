// The library's codes as the package's exceptions: ostrel.Error, and ostrel.SettingsError (also a
// ValueError) for settings the library refuses. Both carry the code and the library's line.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace ostrel_python {

// Raises ostrel.Error, or ostrel.SettingsError when `settings` is set and the code is not one of
// memory or another resource running short, with the message "<library's line> (<what>)" and
// the attribute code. Needs the GIL.
[[noreturn]] void raise_error(int code, const std::string& what, bool settings = false);

// A setting's Python integer as the library's int; one no C int holds becomes `beyond`, a value
// the library refuses with that setting's code, while messages show the integer given (its
// repr).
int library_int(const pybind11::int_& value, int beyond);

}  // namespace ostrel_python
