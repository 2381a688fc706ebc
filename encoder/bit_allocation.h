// Per-frame bit allocation: the joint-stereo decision and the greedy loop that gives one more
// quantizer step at a time to the channel and subband with the lowest mask-to-noise ratio.
#pragma once

#include "encoder/frame_arrays.h"
#include "format/frame_header.h"

namespace encoder {

// SNR in dB of each quantizer: index 0 = no allocation, index q + 1 = Layer II quant_class q.
inline constexpr double SNR_TABLE[18] = {0.00,  7.00,  11.00, 16.00, 20.84, 25.28,
                                         31.59, 37.75, 43.84, 49.89, 55.93, 61.96,
                                         67.98, 74.01, 80.03, 86.05, 92.01, 98.01};

// Allocates the frame. `avail_bits` enters as the frame's whole budget in bits (header
// included) and leaves as the bits the frame leaves unused. For a joint-stereo request it first
// chooses this frame's header mode / mode_extension and `params.bound`; otherwise those stay.
// Layer I: allocation 0..14 for all 32 subbands.
void allocate_bits_l1(const Smr& smr, Allocation& allocation, int& avail_bits,
                      format::CodingParams& params);
// Layer II: allocation 0..2^nbal - 1 below sblimit, 0 above; reads smr below sblimit only.
void allocate_bits_l2(const Smr& smr, const Scfsi& scfsi, Allocation& allocation, int& avail_bits,
                      format::CodingParams& params);

// Bits the whole frame would need if every subband got the smallest quantizer reaching its SMR,
// for the current bound. Layer I leaves the CRC word out; Layer II counts it.
int required_bits_l1(const Smr& smr, const format::CodingParams& params);
int required_bits_l2(const Smr& smr, const Scfsi& scfsi, const format::CodingParams& params);

// The greedy loop for the current bound: takes header, CRC and allocation-field bits off
// `avail_bits`, fills `allocation` and leaves the unused bits in `avail_bits`.
void iterate_allocation_l1(const Smr& smr, Allocation& allocation, int& avail_bits,
                           const format::CodingParams& params);
void iterate_allocation_l2(const Smr& smr, const Scfsi& scfsi, Allocation& allocation,
                           int& avail_bits, const format::CodingParams& params);

}  // namespace encoder
