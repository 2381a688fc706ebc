// Core functions that only the tests call, declared here rather than in the cores' headers so
// that nothing else comes to depend on them; each is defined in its core's sources.
#pragma once

namespace encoder {

// Index 0..62 of the smallest table value not below the largest magnitude of x[0..11]
// (12 samples `stride` doubles apart); 0 when that magnitude exceeds 2.0, 62 for silence.
int scale_factor_index(const double* x, int stride);

// Layer I SNR of allocation index k (0..14): SNR_TABLE without the 5- and 9-level rows.
double snr_l1(int k);

}  // namespace encoder
