// ostrel._ostrel: libostrel's encoder and decoder for the package ostrel, on the public C API
// only. Every call that codes runs without the GIL.
#include <pybind11/pybind11.h>

#include "bindings.h"
#include "ostrel/decoder.h"
#include "ostrel/encoder.h"

PYBIND11_MODULE(_ostrel, m) {
  m.doc() = "libostrel's encoder and decoder; use the package ostrel, not this module.";
  m.attr("library_version") = ostrel_version_string();
  m.attr("ERROR_INVALID_ARGUMENT") = OSTREL_ERROR_INVALID_ARGUMENT;
  m.attr("ERROR_SAMPLE_RATE") = OSTREL_ERROR_SAMPLE_RATE;
  m.attr("ERROR_BITRATE") = OSTREL_ERROR_BITRATE;
  m.attr("ERROR_BUFFER_TOO_SMALL") = OSTREL_ERROR_BUFFER_TOO_SMALL;
  m.attr("ERROR_FINISHED") = OSTREL_ERROR_FINISHED;
  m.attr("ERROR_OUT_OF_MEMORY") = OSTREL_ERROR_OUT_OF_MEMORY;
  m.attr("ERROR_RESOURCE") = OSTREL_ERROR_RESOURCE;
  m.attr("MAX_FRAME_SAMPLES") = OSTREL_MAX_FRAME_SAMPLES;
  ostrel_python::bind_encoder(m);
  ostrel_python::bind_decoder(m);
  ostrel_python::bind_wave(m);
  ostrel_python::bind_stream_info(m);
}
