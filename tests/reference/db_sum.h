// The level of two incoherent powers, as the model's thresholds are written down: what the
// model's accumulations, which keep each power they already hold, are checked against.
#pragma once

namespace reference {

// 10 log10(10^(a/10) + 10^(b/10)), in dB.
double db_sum(double a, double b);

}  // namespace reference
