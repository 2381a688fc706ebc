// The Layer II allocation tables in the encoder's and the decoder's form: the four of MPEG-1
// (11172-3 B.2a..B.2d) and the one of the low sampling frequencies (13818-3 B.1).
#pragma once

#include <cstdint>

#include "format/frame_header.h"

namespace format {

struct AllocEntry {
  int levels;             // quantizer levels; 0 in entry 0 of a row
  int code_bits;          // bits per code; in entry 0 of a row, nbal
  int codes_per_triplet;  // 1 (grouped) or 3; 0 in entry 0
  int quant_class;        // class - 1; 0 in entry 0
};

// 32 subbands x 16 allocation indices; entries beyond 2^nbal - 1 and rows from sblimit on are zero.
struct AllocTable {
  AllocEntry entry[SUBBANDS][16];
};

inline constexpr int ALLOC_TABLE_COUNT = 5;
inline constexpr int ALLOC_TABLE_LSF = 4;  // every frame of id 0, whatever its bitrate and mode
inline constexpr int ALLOC_SBLIMIT[ALLOC_TABLE_COUNT] = {27, 30, 8, 12, 30};

// Bits per code and grouping levels (3, 5, 9 for the grouped classes, else 0) by class 0..17.
inline constexpr int CLASS_CODE_BITS[18] = {0, 5, 7,  3,  10, 4,  5,  6,  7,
                                            8, 9, 10, 11, 12, 13, 14, 15, 16};
inline constexpr int CLASS_GROUP[18] = {0, 3, 5, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The tables expanded from the packed lists, all ALLOC_TABLE_COUNT of them. Built at compile
// time, so that obtaining them never fails (a decoder must not run out of memory mid-frame).
const AllocTable* load_alloc_tables();

// The decoder's byte form of table t (0..4), built at compile time from the same packed lists.
const AllocBytes& alloc_bytes(int table);

}  // namespace format
