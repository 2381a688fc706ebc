// The extension's parts, each adding its classes to the module.
#pragma once

#include <pybind11/pybind11.h>

namespace ostrel_python {

void bind_encoder(pybind11::module_& m);
void bind_decoder(pybind11::module_& m);
void bind_wave(pybind11::module_& m);
void bind_stream_info(pybind11::module_& m);

}  // namespace ostrel_python
