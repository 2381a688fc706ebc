// Dynamic Label (DLS) data groups, both ways. A label of 1..128 bytes goes in segments of up to
// 16 bytes, each one data group: a 2-byte prefix (bit 15 toggle, 14 first, 13 last, 12 C = 0,
// 11-8 length - 1; then the character set in bits 7-4 of the first segment, the segment number
// in bits 6-4 of the others), the characters and a CRC-16 (x^16 + x^12 + x^5 + 1, preset 0xFFFF,
// complement sent). The remove-label command is C = 1, command 0001, second byte 0, with first and
// last set (a one-segment group). The toggle changes from one label to the next only; a command
// keeps the toggle of the label before it.
#pragma once

#include <cstdint>
#include <string>

namespace format {

inline constexpr int DLS_MAX_LABEL_BYTES = 128;
inline constexpr int DLS_SEGMENT_BYTES = 16;
inline constexpr int DLS_MAX_SEGMENTS = DLS_MAX_LABEL_BYTES / DLS_SEGMENT_BYTES;
inline constexpr int DLS_PREFIX_BYTES = 2;
inline constexpr int DLS_CRC_BYTES = 2;
inline constexpr int DLS_MAX_GROUP_BYTES = DLS_PREFIX_BYTES + DLS_SEGMENT_BYTES + DLS_CRC_BYTES;
inline constexpr int CHARSET_EBU_LATIN = 0;
inline constexpr int CHARSET_UTF8 = 15;

// CRC-16 of a data group: preset 0xFFFF, most significant bit first, complemented.
uint16_t dls_crc(const uint8_t* bytes, int n);

struct DataGroup {
  uint8_t bytes[DLS_MAX_GROUP_BYTES] = {};
  int length = 0;
};

// A label's data groups, or the remove command's one.
struct DlsMessage {
  DataGroup group[DLS_MAX_SEGMENTS];
  int groups = 0;
};

// The segments of `label` (1..DLS_MAX_LABEL_BYTES bytes, else false and `out` empty) with the
// character set (0..15) and toggle (0, 1).
bool dls_label_message(const std::string& label, int charset, int toggle, DlsMessage& out);
DlsMessage dls_remove_message(int toggle);

// Total length of the data group whose two prefix bytes are given; 0 for a command other than
// remove.
int dls_group_length(uint8_t prefix0, uint8_t prefix1);

// Reassembles labels from whole data groups. A label is complete once all its segments arrived
// with good CRCs; each new label is reported once.
class DlsReassembler {
 public:
  enum class Event { NONE, NEW_LABEL, REMOVED };
  // One whole data group; groups with a bad CRC or an unknown command are dropped.
  Event take_group(const uint8_t* bytes, int length);

  const std::string& label() const { return label_; }  // empty when none or removed
  int charset() const { return charset_; }
  uint64_t bad_groups = 0;

 private:
  void reset_segments(int toggle);
  Event segment(const uint8_t* bytes, int length);

  int toggle_ = -1;  // of the segments being gathered
  std::string segment_[DLS_MAX_SEGMENTS];
  bool have_[DLS_MAX_SEGMENTS] = {};
  int last_segment_ = -1;
  int gathered_charset_ = 0;
  std::string label_;
  int charset_ = 0;
  int shown_toggle_ = -1;  // toggle of the label (or command) last reported
  bool removed_ = false;
};

}  // namespace format
