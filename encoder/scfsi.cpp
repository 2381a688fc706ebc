/*
 * Decides for each coded subband which scale factors can be shared between its three parts, and
 * rewrites the indices to match. The two index differences are classed and pick a pattern, whose
 * case sets the code and copies indices through the references. A copy only ever lowers an index
 * or keeps it, so no part ends up with a smaller scale factor than it needs.
 */
#include "encoder/scfsi.h"

namespace encoder {

int scfsi_class(int d) {
  if (d <= -3) return 0;
  if (d < 0) return 1;
  if (d == 0) return 2;
  if (d < 3) return 3;
  return 4;
}

void select_scfsi(SfIndex& sf_index, Scfsi& scfsi, const format::CodingParams& params) {
  for (int ch = 0; ch < params.channels; ++ch)
    for (int sb = 0; sb < params.sblimit; ++sb) {
      int& a = sf_index[ch][0][sb];
      int& b = sf_index[ch][1][sb];
      int& c = sf_index[ch][2][sb];
      uint8_t& out = scfsi[ch][sb];
      switch (SCFSI_PATTERNS[scfsi_class(a - b)][scfsi_class(b - c)]) {
        case 0x123:
          out = 0;
          break;
        case 0x122:
          out = 3;
          c = b;
          break;
        case 0x133:
          out = 3;
          b = c;
          break;
        case 0x113:
          out = 1;
          b = a;
          break;
        case 0x111:
          out = 2;
          b = c = a;
          break;
        case 0x222:
          out = 2;
          a = c = b;
          break;
        case 0x333:
          out = 2;
          a = b = c;
          break;
        case 0x444:
          // Indices 10, 12, 11 differ by -2 and 1, classes 1 and 3, and all become 10.
          out = 2;
          a = b = c = (a < c ? a : c);
          break;
      }
    }
}

}  // namespace encoder
