/*
 * Builds the bit allocation tables at compile time from a compact description by subband groups.
 * LAYOUTS names the groups of each table, pack() flattens them into one list of entries, and two
 * expansions turn that list into rows per subband: a byte form for the decoder and a fuller form
 * for the encoder. Both find the row starts from the class numbers alone, so the classes of a
 * group must rise. The accessors only return the finished constants.
 */
#include "format/alloc_tables.h"

#include <array>

namespace format {
namespace {

// A run of subbands sharing nbal and the classes of allocation indices 1 .. 2^nbal - 1.
struct SubbandGroup {
  int first, last, nbal;
  // Sized for nbal 4, which has 2^4 - 1 = 15 nonzero indices; a smaller nbal uses only the front,
  // 7 entries for nbal 3.
  int classes[15];
};

constexpr SubbandGroup B2A_LOW = {0, 2, 4, {1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}};
constexpr SubbandGroup B2A_MID = {3, 10, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17}};
constexpr SubbandGroup B2A_HIGH = {11, 22, 3, {1, 2, 3, 4, 5, 6, 17}};
constexpr int B2C_LOW[15] = {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr int B2C_HIGH[7] = {1, 2, 4, 5, 6, 7, 8};
// Low sampling frequencies: subbands 0-3 take 3 .. 16383 levels, 4-10 the classes of B.2c's
// upper subbands (3, 5, 9 .. 127 levels), 11-29 only 3, 5 and 9 levels.
constexpr int B1_LOW[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr int B1_HIGH[3] = {1, 2, 4};

struct TableLayout {
  int groups;
  SubbandGroup group[4];
};

// classes must hold at least 2^nbal - 1 values, for example 3 for nbal 2.
constexpr SubbandGroup make_group(int first, int last, int nbal, const int* classes) {
  SubbandGroup g{first, last, nbal, {}};
  for (int i = 0; i < (1 << nbal) - 1; ++i) g.classes[i] = classes[i];
  return g;
}

constexpr int B2_TOP[3] = {1, 2, 17};

// The order is the table number, shared with ALLOC_SBLIMIT. The groups must follow on without
// gaps, since rows are counted and not looked up: these cover 27, 30, 8, 12 and 30 subbands.
constexpr TableLayout LAYOUTS[ALLOC_TABLE_COUNT] = {
    {4, {B2A_LOW, B2A_MID, B2A_HIGH, make_group(23, 26, 2, B2_TOP)}},
    {4, {B2A_LOW, B2A_MID, B2A_HIGH, make_group(23, 29, 2, B2_TOP)}},
    {2, {make_group(0, 1, 4, B2C_LOW), make_group(2, 7, 3, B2C_HIGH)}},
    {2, {make_group(0, 1, 4, B2C_LOW), make_group(2, 11, 3, B2C_HIGH)}},
    {3,
     {make_group(0, 3, 4, B1_LOW), make_group(4, 10, 3, B2C_HIGH), make_group(11, 29, 2, B1_HIGH)}},
};

// One packed entry: class, code bits, codes per triplet, quant_class, as signed bytes.
struct PackedEntry {
  int8_t cls, code_bits, codes_per_triplet, quant_class;
};

// Room for 32 subbands of nbal 4, each with a leading entry and 15 classes, plus the closing
// entry.
constexpr int MAX_PACKED = 32 * 16 + 1;
struct PackedTable {
  int count;
  PackedEntry entry[MAX_PACKED];
};

// Subband after subband: (0, nbal, 0, 0), then one entry per allocation index; then (0, 0, 0, 0).
constexpr PackedTable pack(const TableLayout& layout) {
  PackedTable packed{0, {}};
  for (int g = 0; g < layout.groups; ++g) {
    const SubbandGroup& group = layout.group[g];
    for (int sb = group.first; sb <= group.last; ++sb) {
      packed.entry[packed.count++] = {0, static_cast<int8_t>(group.nbal), 0, 0};
      for (int i = 0; i < (1 << group.nbal) - 1; ++i) {
        const int cls = group.classes[i];
        // A grouped class sends one code for three samples, an ungrouped one sends three. Classes
        // count from 1 and quant_class from 0.
        packed.entry[packed.count++] = {
            static_cast<int8_t>(cls), static_cast<int8_t>(CLASS_CODE_BITS[cls]),
            static_cast<int8_t>(CLASS_GROUP[cls] ? 1 : 3), static_cast<int8_t>(cls - 1)};
      }
    }
  }
  packed.entry[packed.count++] = {0, 0, 0, 0};
  return packed;
}

constexpr PackedTable PACKED[ALLOC_TABLE_COUNT] = {
    pack(LAYOUTS[0]), pack(LAYOUTS[1]), pack(LAYOUTS[2]), pack(LAYOUTS[3]), pack(LAYOUTS[4])};

struct AllBytes {
  AllocBytes table[ALLOC_TABLE_COUNT];
};

constexpr AllBytes make_bytes() {
  AllBytes all{};
  for (int t = 0; t < ALLOC_TABLE_COUNT; ++t) {
    int row = 0, column = 0, previous = 0;
    for (int i = 0; i < PACKED[t].count && row < ALLOC_SBLIMIT[t]; ++i) {
      const PackedEntry& e = PACKED[t].entry[i];
      // Classes rise within a subband, so a drop can only be the leading 0 of the next one: after
      // 1, 2, 17 comes 0. previous starts at 0, which keeps the first entry in row 0.
      if (e.cls < previous) ++row, column = 0;
      // The closing entry also counts as a drop and moves row to the limit; without this check it
      // would be written past the last subband.
      if (row >= ALLOC_SBLIMIT[t]) break;
      // Column 0 holds nbal and the others the class for that index, so a subband with the B2_TOP
      // classes reads 2, 1, 2, 17.
      all.table[t][row][column] = static_cast<uint8_t>(column == 0 ? e.code_bits : e.cls);
      ++column;
      previous = e.cls;
    }
  }
  return all;
}

constexpr AllBytes DECODER_TABLES = make_bytes();

struct AllExpanded {
  AllocTable table[ALLOC_TABLE_COUNT];
};

constexpr AllExpanded expand() {
  AllExpanded all{};
  for (int t = 0; t < ALLOC_TABLE_COUNT; ++t) {
    int row = 0, column = 0, previous = 0, i = 0;
    // Nothing checks count here: the closing entry is what brings row to the limit and ends the
    // loop.
    while (row < ALLOC_SBLIMIT[t]) {
      const PackedEntry& e = PACKED[t].entry[i++];
      if (e.cls < previous) ++row, column = 0;
      // The closing (0, 0, 0, 0) lands as zeros in row sblimit, which stays inside the 32 rows.
      all.table[t].entry[row][column] = {CLASS_LEVELS[e.cls], e.code_bits, e.codes_per_triplet,
                                         e.quant_class};
      ++column;
      previous = e.cls;
    }
  }
  return all;
}

constexpr AllExpanded ENCODER_TABLES = expand();

}  // namespace

// Points to the first of ALLOC_TABLE_COUNT tables in static storage, so the caller frees nothing.
const AllocTable* load_alloc_tables() { return ENCODER_TABLES.table; }

// table is not checked and must be below ALLOC_TABLE_COUNT.
const AllocBytes& alloc_bytes(int table) { return DECODER_TABLES.table[table]; }

}  // namespace format
