/*
 * These functions ignore their arguments and write nothing; write_pcm returns 0 for every call.
 */
#include "decoder/pcm_output.h"

namespace decoder {

void build_wave_header(PcmWriter&, const format::CodingParams&) {}

uint32_t write_pcm(PcmWriter&, const int16_t (&)[2][3][32], int, const format::CodingParams&) {
  return 0;
}

void flush_pcm(PcmWriter&) {}

void patch_wave_header(PcmWriter&) {}

}  // namespace decoder
