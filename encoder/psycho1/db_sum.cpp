/*
 * Adds two dB levels as powers: 60 and 60 give about 63.
 */
#include "encoder/psycho1/model1_types.h"

namespace encoder {

double db_sum(double a, double b) { return power_db(db_power(a) + db_power(b)); }

}  // namespace encoder
