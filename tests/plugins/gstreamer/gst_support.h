// Running the plugin's elements in tests: parsed pipelines ending in an appsink named "out",
// gst-check harnesses, and the programs' outputs to compare them with.
#pragma once

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace gst_support {

// What reached the appsink, and how the pipeline ended.
struct Collected {
  std::string bytes;  // every buffer's bytes in order
  std::vector<size_t> sizes;
  std::vector<GstClockTime> pts, durations;
  std::vector<std::string> caps;  // the caps of every buffer
  bool eos = false;
  std::string error;  // the first error message, empty without one
};

// Runs `description` to its end (EOS or an error). `paused`, when given, runs once the
// pipeline has prerolled, before it plays (a seek, for instance).
Collected run_pipeline(const std::string& description,
                       const std::function<void(GstElement*)>& paused = {});

// Pushes `bytes` into `element_name` (given the properties in `properties`, gst-launch style)
// through a harness with `caps` on its input, `chunk` bytes at a time, then EOS; collects every
// buffer it gives. A flush between `flush_after` bytes and the rest when that is non-zero.
Collected run_harness(const std::string& element, const std::string& caps, const std::string& bytes,
                      size_t chunk, size_t flush_after = 0);

// Equal byte strings; otherwise their sizes and the first byte that differs, not the bytes.
testing::AssertionResult same_bytes(const std::string& got, const std::string& expected);

// The interleaved samples of raw little-endian bytes.
std::vector<int16_t> samples_of(const std::string& bytes);

// A file of `bytes` under `dir`; returns its path.
std::string put_file(const std::string& dir, const std::string& name, const std::string& bytes);

// palvo -R (and -H) output for `stream`; empty when it wrote nothing.
std::string palvo_raw(const std::string& dir, const std::string& stream_path, bool half_rate);

// ostrel's stream for the raw samples, without the zero byte the program writes after the last
// frame.
std::string ostrel_frames(const std::string& dir, const std::string& raw_path,
                          const std::vector<std::string>& options);

// Tone and noise, the same on every run.
std::vector<int16_t> test_signal(int channels, size_t frames);

}  // namespace gst_support
