#include "encoder/psycho2/psycho_model2.h"

#include "format/memory.h"

namespace encoder {

struct Model2Setup {
  int placeholder;
};

Model2State::~Model2State() { format::release_block(setup); }

void psycho_model2(const int16_t*, int16_t*, int, int, double* out, double, Model2State&) {
  for (int sb = 0; sb < 32; ++sb) out[sb] = 0.0;
}

}  // namespace encoder
