#include "encoder/psycho1/psycho_model1.h"

namespace encoder {

void psycho_model1_l2(Model1State&, const PcmFrame&, const ScaleMax&, Smr& smr,
                      const format::CodingParams& params) {
  for (int ch = 0; ch < params.channels; ++ch)
    for (int sb = 0; sb < params.sblimit; ++sb) smr[ch][sb] = 0.0;
}

void psycho_model1_l1(Model1State&, const PcmFrame&, const ScaleMax&, Smr& smr,
                      const format::CodingParams& params) {
  for (int ch = 0; ch < params.channels; ++ch)
    for (int sb = 0; sb < SBS; ++sb) smr[ch][sb] = 0.0;
}

}  // namespace encoder
