/*
 * Turns a text file into labels that rotate while encoding. load_labels collects the non-blank
 * lines and converts the display time into frames, ending the run through fatal when it finds no
 * usable label text. apply_label works out the label from the frame number alone and keeps no
 * state between calls.
 */
#include "programs/ostrel/dls_labels.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "programs/common/fatal.h"

namespace programs::ostrel {
namespace {

constexpr int SAMPLES_PER_FRAME = 1152;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The longest prefix of whole characters within the label limit: a cut never splits one.
std::string cut_label(const std::string& line) {
  if (line.size() <= OSTREL_MAX_LABEL_BYTES) return line;
  // A three-byte character starting one byte before the limit has its second byte at end, so end
  // steps back once and drops it whole.
  std::size_t end = OSTREL_MAX_LABEL_BYTES;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  return line.substr(0, end);
}

}  // namespace

LabelSchedule load_labels(const std::string& path, double seconds, int stream_rate_hz) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) programs::fatal(programs::console(), "Could not open '%s'...\n", path.c_str());
  LabelSchedule s;
  std::string line;
  int number = 0;
  const auto take = [&] {
    // Blank lines count too, so the number in the message matches the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return;
    const std::string label = cut_label(line);
    if (ostrel_check_label(label.data(), label.size(), OSTREL_CHARSET_UTF8) != OSTREL_OK)
      programs::fatal(programs::console(), "--dls: line %d of '%s' is not UTF-8\n", number,
                      path.c_str());
    s.labels.push_back(label);
    line.clear();
  };
  for (int c; (c = std::fgetc(file.get())) != EOF;) {
    if (c == '\n')
      take();
    else
      line += static_cast<char>(c);
  }
  if (std::ferror(file.get()))
    programs::fatal(programs::console(), "Could not read '%s'...\n", path.c_str());
  // A last line without a newline is still pending here.
  if (!line.empty()) take();
  if (s.labels.empty())
    programs::fatal(programs::console(), "--dls: '%s' holds no label\n", path.c_str());
  // Rounds to the nearest frame: 10 s at 48000 Hz is 416.67 frames, so 417.
  const double frames = std::floor(seconds * stream_rate_hz / SAMPLES_PER_FRAME + 0.5);
  s.frames_per_label = frames < 1 ? 1 : static_cast<uint64_t>(frames);
  return s;
}

void apply_label(ostrel_encoder* encoder, const LabelSchedule& schedule, uint64_t frame) {
  // With 417 frames per label and two labels, frame 0 sets the first, 417 the second and 834 the
  // first again.
  if (schedule.labels.empty() || frame % schedule.frames_per_label != 0) return;
  const std::string& label =
      schedule.labels[(frame / schedule.frames_per_label) % schedule.labels.size()];
  ostrel_encoder_set_label(encoder, label.data(), label.size(), OSTREL_CHARSET_UTF8);
}

}  // namespace programs::ostrel
