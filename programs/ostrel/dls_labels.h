// --dls: the lines of a UTF-8 text file as Dynamic Labels, one after another, each for a fixed
// time, cycling.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ostrel/encoder.h"

namespace programs::ostrel {

inline constexpr double DEFAULT_LABEL_SECONDS = 8.0;

struct LabelSchedule {
  std::vector<std::string> labels;  // empty: no --dls
  uint64_t frames_per_label = 1;
};

// Reads the labels of the file at `path`: each non-empty line, its line end dropped, cut to the
// longest whole characters of at most OSTREL_MAX_LABEL_BYTES bytes. Fatal (console, status 1)
// when the file cannot be read, holds no label or a line that is not UTF-8.
LabelSchedule load_labels(const std::string& path, double seconds, int stream_rate_hz);

// Before frame `frame` is coded: the label whose turn begins there.
void apply_label(ostrel_encoder* encoder, const LabelSchedule& schedule, uint64_t frame);

}  // namespace programs::ostrel
