// Runs palvo's real entry in-process on a stream and keeps what the run counted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace decode_in_process {

struct Decoded {
  int status = -1;
  uint64_t frames = 0, crc_failures = 0, samples = 0;
  std::string out, err, pcm;
};

// Writes `stream` to dir/in.mp2 and decodes it to dir/out.pcm as raw samples; `options` follow
// (-w for WAVE, -h for half rate). Standard output and error are captured.
Decoded decode(const std::string& dir, const std::string& stream,
               const std::vector<std::string>& options = {});

}  // namespace decode_in_process
