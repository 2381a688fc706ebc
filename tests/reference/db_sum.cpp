/*
 * Adds two dB levels as powers: 60 and 60 give about 63.
 */
#include "reference/db_sum.h"

#include "encoder/psycho1/model1_types.h"

namespace reference {

double db_sum(double a, double b) {
  return encoder::power_db(encoder::db_power(a) + encoder::db_power(b));
}

}  // namespace reference
