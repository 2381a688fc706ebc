/*
 * Maps an input rate to its index by scanning three inclusive windows; a negative rate becomes a
 * huge unsigned value, matches no window and ends in the fatal call.
 */
#include "encoder/sampling_rate.h"

#include <cstdio>

#include "format/fatal.h"

namespace encoder {
namespace {

struct RateWindow {
  unsigned long low, high;
};
constexpr RateWindow RATE_WINDOWS[3] = {{43900, 44300}, {47800, 48200}, {31800, 32200}};

}  // namespace

int sampling_index_of(long rate_hz) {
  const unsigned long value = static_cast<unsigned long>(rate_hz);
  for (int i = 0; i < 3; ++i)
    if (value >= RATE_WINDOWS[i].low && value <= RATE_WINDOWS[i].high) return i;
  format::fatal(format::console(), "sampling frequency %ldHz is not supported...\n", rate_hz);
}

}  // namespace encoder
