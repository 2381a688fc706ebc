// Why the WAVE walk's file is refused, in one line a program or binding can show.
#include <cstdarg>
#include <cstdio>

#include "ostrel/wave.h"

namespace {

// Turns the status and format fields of a WAVE walk into one line of text. A missing part of the
// file gets a fixed message. The three format statuses go through samples_reason and then the
// channel count, so one line can give both reasons. Other statuses leave the text empty.
constexpr int FORMAT_PCM = 1;
constexpr int FORMAT_FLOAT = 3;
constexpr int FORMAT_EXTENSIBLE = 0xFFFE;
constexpr int READ_BITS = 16;
constexpr int MAX_CHANNELS = 2;

// Appends to the line at `at`, which never passes its end.
struct Line {
  char* text;
  size_t size;
  size_t at = 0;
  void add(const char* format, ...) {
    // Stops when only the terminator's byte is left.
    if (at + 1 >= size) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text + at, size - at, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text needed, not what it wrote. With size 10 and 25
    // characters wanted, at becomes 9, on the terminator, and later calls add nothing.
    if (n > 0) at = at + static_cast<size_t>(n) < size ? at + static_cast<size_t>(n) : size - 1;
  }
};

// The samples' part: their encoding or width, when it is not 16-bit PCM.
bool samples_reason(const ostrel_wave_info& w, Line& line) {
  // The fields decide here, not the status: the walk tests the width first, so 32-bit float
  // arrives as OSTREL_WAVE_SAMPLE_BITS.
  if (w.format_tag == FORMAT_FLOAT) {
    line.add("%d-bit float samples (format tag 3)", w.bits_per_sample);
  } else if (w.format_tag != FORMAT_PCM && w.format_tag != FORMAT_EXTENSIBLE) {
    line.add("format tag %d, not PCM", w.format_tag);
  } else if (w.bits_per_sample != READ_BITS) {
    line.add("%d-bit samples", w.bits_per_sample);
  } else if (w.status == OSTREL_WAVE_NOT_PCM) {
    line.add("format tag 0xFFFE without the PCM sub-format");
  } else {
    return false;
  }
  line.add(": ostrel reads 16-bit PCM");
  return true;
}

}  // namespace

extern "C" void ostrel_wave_refusal(const ostrel_wave_info* info, char* why, size_t why_size) {
  if (!why || why_size == 0) return;
  why[0] = '\0';
  if (!info) return;
  Line line{why, why_size};
  switch (info->status) {
    case OSTREL_WAVE_NO_WAVE_ID:
      line.add("no \"WAVE\" form at byte 8: not a WAVE file");
      return;
    case OSTREL_WAVE_NO_FORMAT:
      line.add("no complete \"fmt \" chunk before \"data\"");
      return;
    case OSTREL_WAVE_NO_DATA:
      line.add("no \"data\" chunk after \"fmt \"");
      return;
    case OSTREL_WAVE_NOT_PCM:
    case OSTREL_WAVE_SAMPLE_BITS:
    case OSTREL_WAVE_CHANNELS:
      break;
    default:
      return;
  }
  const bool samples = samples_reason(*info, line);
  if (info->channels >= 1 && info->channels <= MAX_CHANNELS) return;
  if (samples) line.add("; ");
  // For 0 channels the chosen format takes no argument, and the extra one is ignored.
  line.add(info->channels == 0 ? "0 channels: 1 or 2" : "%d channels: at most 2", info->channels);
}
