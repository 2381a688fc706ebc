// The input rates the encoder accepts: 44.1, 48 and 32 kHz, each within 200 Hz.
#pragma once

namespace encoder {

// sampling_frequency 0..2 for 43900..44300, 47800..48200, 31800..32200 Hz (the value taken as
// unsigned); fatal with "sampling frequency %ldHz is not supported...\n" otherwise.
int sampling_index_of(long rate_hz);

}  // namespace encoder
