/*
 * Builds and reads the data groups that carry Dynamic Labels. On the sending side a label is cut
 * into sealed groups in one pass. On the receiving side take_group checks length and CRC before
 * anything but the bad-group count changes, then segment stores the piece and tries to join the
 * label. Segments gather under one toggle value, and a different toggle discards them. Callers
 * pass whole groups, measured with dls_group_length.
 */
#include "format/dab_dls.h"

namespace format {
namespace {

constexpr uint16_t DLS_CRC_POLY = 0x1021;  // x^12 + x^5 + 1, x^16 implied
constexpr int TOGGLE_BIT = 7, FIRST_BIT = 6, LAST_BIT = 5, COMMAND_BIT = 4;
constexpr int COMMAND_REMOVE = 1;

uint8_t prefix0(int toggle, bool first, bool last, bool command, int field) {
  return static_cast<uint8_t>(toggle << TOGGLE_BIT | (first ? 1 << FIRST_BIT : 0) |
                              (last ? 1 << LAST_BIT : 0) | (command ? 1 << COMMAND_BIT : 0) |
                              (field & 15));
}

// Appends the CRC of the group's bytes so far.
void seal(DataGroup& g) {
  // The CRC is taken before length grows, so it covers the prefix and characters only; take_group
  // expects the high byte first.
  const uint16_t crc = dls_crc(g.bytes, g.length);
  g.bytes[g.length++] = static_cast<uint8_t>(crc >> 8);
  g.bytes[g.length++] = static_cast<uint8_t>(crc);
}

bool bit(uint8_t byte, int n) { return ((byte >> n) & 1) != 0; }

}  // namespace

uint16_t dls_crc(const uint8_t* bytes, int n) {
  uint16_t crc = 0xFFFF;
  for (int i = 0; i < n; ++i) {
    crc ^= static_cast<uint16_t>(bytes[i] << 8);
    for (int b = 0; b < 8; ++b)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ DLS_CRC_POLY : crc << 1);
  }
  return static_cast<uint16_t>(~crc);
}

bool dls_label_message(const std::string& label, int charset, int toggle, DlsMessage& out) {
  out = DlsMessage{};
  const int n = static_cast<int>(label.size());
  if (n < 1 || n > DLS_MAX_LABEL_BYTES) return false;
  // A 40-byte label gives segments of 16, 16 and 8 bytes; the third has the last flag and length
  // field 7. The 128-byte limit keeps s below DLS_MAX_SEGMENTS.
  for (int at = 0, s = 0; at < n; at += DLS_SEGMENT_BYTES, ++s) {
    const int len = n - at < DLS_SEGMENT_BYTES ? n - at : DLS_SEGMENT_BYTES;
    DataGroup& g = out.group[s];
    g.bytes[0] = prefix0(toggle, s == 0, at + len == n, false, len - 1);
    g.bytes[1] = static_cast<uint8_t>((s == 0 ? charset & 15 : s & 7) << 4);
    for (int i = 0; i < len; ++i)
      g.bytes[DLS_PREFIX_BYTES + i] = static_cast<uint8_t>(label[at + i]);
    g.length = DLS_PREFIX_BYTES + len;
    seal(g);
    out.groups = s + 1;
  }
  return true;
}

DlsMessage dls_remove_message(int toggle) {
  DlsMessage m;
  DataGroup& g = m.group[0];
  g.bytes[0] = prefix0(toggle, true, true, true, COMMAND_REMOVE);
  g.bytes[1] = 0;
  g.length = DLS_PREFIX_BYTES;
  seal(g);
  m.groups = 1;
  return m;
}

int dls_group_length(uint8_t p0, uint8_t) {
  if (!bit(p0, COMMAND_BIT)) return DLS_PREFIX_BYTES + (p0 & 15) + 1 + DLS_CRC_BYTES;
  return (p0 & 15) == COMMAND_REMOVE ? DLS_PREFIX_BYTES + DLS_CRC_BYTES : 0;
}

void DlsReassembler::reset_segments(int toggle) {
  toggle_ = toggle;
  for (int s = 0; s < DLS_MAX_SEGMENTS; ++s) {
    segment_[s].clear();
    have_[s] = false;
  }
  last_segment_ = -1;
}

DlsReassembler::Event DlsReassembler::take_group(const uint8_t* bytes, int length) {
  // The order of the tests matters: the length must be known to be good before the prefix and the
  // two CRC bytes are indexed.
  if (length < DLS_PREFIX_BYTES + DLS_CRC_BYTES || length != dls_group_length(bytes[0], bytes[1]) ||
      dls_crc(bytes, length - DLS_CRC_BYTES) != (bytes[length - 2] << 8 | bytes[length - 1])) {
    ++bad_groups;
    return Event::NONE;
  }
  if (!bit(bytes[0], COMMAND_BIT)) return segment(bytes, length);
  // The remove command.
  reset_segments(bit(bytes[0], TOGGLE_BIT));
  label_.clear();
  // A repeated command is reported once; removed_ also lets segment report the same text again
  // when it comes back.
  if (removed_) return Event::NONE;
  removed_ = true;
  shown_toggle_ = toggle_;
  return Event::REMOVED;
}

DlsReassembler::Event DlsReassembler::segment(const uint8_t* bytes, int length) {
  const int toggle = bit(bytes[0], TOGGLE_BIT);
  const bool first = bit(bytes[0], FIRST_BIT);
  const int number = first ? 0 : (bytes[1] >> 4) & 7;
  if (!first && number == 0) return Event::NONE;  // only the first segment is number 0
  if (toggle != toggle_) reset_segments(toggle);
  if (first) gathered_charset_ = bytes[1] >> 4;
  segment_[number].assign(reinterpret_cast<const char*>(bytes + DLS_PREFIX_BYTES),
                          static_cast<std::size_t>(length - DLS_PREFIX_BYTES - DLS_CRC_BYTES));
  have_[number] = true;
  if (bit(bytes[0], LAST_BIT)) last_segment_ = number;
  // Groups may arrive in any order: the join is tried after each one and waits until the last
  // segment's number is known and no earlier segment is absent.
  if (last_segment_ < 0) return Event::NONE;
  std::string text;
  for (int s = 0; s <= last_segment_; ++s) {
    if (!have_[s]) return Event::NONE;
    text += segment_[s];
  }
  // Segments are kept after a label completes, so its repeated groups get this far too; comparing
  // with what was last reported keeps them silent.
  if (!removed_ && toggle == shown_toggle_ && text == label_ && gathered_charset_ == charset_)
    return Event::NONE;
  label_ = std::move(text);
  charset_ = gathered_charset_;
  shown_toggle_ = toggle;
  removed_ = false;
  return Event::NEW_LABEL;
}

}  // namespace format
