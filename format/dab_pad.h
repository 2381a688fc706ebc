// Programme-associated data of DAB frames: the X-PAD field, its producer for the encoder and its
// reader for the decoder, with Dynamic Label (format/dab_dls.h) as the one application.
//
// X-PAD, in logical byte order (frames store it reversed, format/dab_tail.h). Short X-PAD is 4
// bytes: with the CI flag one contents indicator (CI: bits 7-5 zero, 4-0 application type) and
// 3 data bytes, else 4 bytes continuing the previous frame's application. Variable X-PAD: up to
// 4 CIs (bits 7-5 a length index into XPAD_SUBFIELD_BYTES, 4-0 the application type), an end
// marker (type 0) when fewer than 4, then the subfields in CI order; a frame without the CI flag
// holds one subfield that continues the previous frame's last application, as long as the whole
// previous X-PAD field.
//
// How the producer packs Dynamic Label data groups: a data group begins at the start of a
// subfield of type 2 and goes on in the subfields after it (type 3, or a frame without CI flag);
// the rest of the subfield where a group ends is zero, and the next group begins in the next
// subfield. Frames with the CI flag carry the most data the reserved size allows: one CI and 3
// bytes for short X-PAD; for variable X-PAD the subfields (1 to 4, lengths from the table) whose
// CIs, end marker and data fill most of it, the same every such frame. A frame that begins
// inside a data group is a continuation frame (no CI flag) as long as the previous frame was the
// producer's own: 4 bytes, or as long as the previous field. The current label's (or remove
// command's) groups repeat in turn while it is current; a new label starts at its first group.
// Without a label, frames carry no X-PAD.
#pragma once

#include <cstdint>
#include <string>

#include "format/dab_dls.h"
#include "format/dab_tail.h"

namespace format {

inline constexpr int SHORT_XPAD_BYTES = 4;
inline constexpr int MAX_XPAD_CIS = 4;
inline constexpr int XPAD_SUBFIELD_BYTES[8] = {4, 6, 8, 12, 16, 24, 32, 48};
inline constexpr int MAX_XPAD_BYTES = MAX_XPAD_CIS + MAX_XPAD_CIS * 48;  // 196
inline constexpr int MIN_VARIABLE_XPAD_BYTES = 1 + 1 + 4;  // one CI, the end marker, 4 bytes
inline constexpr int APP_END_MARKER = 0;
inline constexpr int APP_DLS_START = 2;
inline constexpr int APP_DLS_CONTINUATION = 3;

// X-PAD sizes a frame may reserve: 0 (none), 4 (short), 6..196 (variable).
constexpr bool valid_xpad_bytes(int n) {
  return n == 0 || n == SHORT_XPAD_BYTES || (n >= MIN_VARIABLE_XPAD_BYTES && n <= MAX_XPAD_BYTES);
}

// One frame's PAD: the F-PAD and the X-PAD field in logical order.
struct FramePad {
  FPad fpad;
  uint8_t xpad[MAX_XPAD_BYTES] = {};
  int xpad_length = 0;
};

// Puts the X-PAD (reversed, right before the ScF-CRC bytes) and the F-PAD into the tail that ends
// at `frame_end`; the ScF-CRC bytes are left alone.
void put_frame_pad(uint8_t* frame_end, int crc_groups, const FramePad& pad);

// Produces each frame's PAD for a fixed reserved X-PAD size. A plain value: copying it copies
// the whole schedule (a chunked encoder may start one anywhere).
class PadProducer {
 public:
  // `xpad_bytes` as valid_xpad_bytes allows (anything else reserves none).
  explicit PadProducer(int xpad_bytes = 0);

  // A label of 1..128 bytes in character set 0..15 (CHARSET_UTF8, CHARSET_EBU_LATIN) from the
  // next frame on; false (nothing changes) for another length or without X-PAD. The same label
  // again changes nothing.
  bool set_label(const std::string& label, int charset);
  // The remove command from the next frame on, in place of the label.
  void remove_label();
  // The caller's own X-PAD (1..xpad_bytes bytes, logical order; short: 4) and F-PAD for the next
  // frame alone; a data group it interrupts starts again after it. False when it does not fit.
  bool set_raw_xpad(const uint8_t* bytes, int n, FPad fpad);

  void next_frame(FramePad& out);

  int xpad_bytes() const { return xpad_bytes_; }

 private:
  int fill(uint8_t* at, int n);
  void start_message(const DlsMessage& message);

  int xpad_bytes_ = 0;
  int plan_[MAX_XPAD_CIS] = {};  // length indices of a CI frame's subfields (variable)
  int plan_subfields_ = 0;
  int plan_length_ = 0;  // the whole field
  DlsMessage message_;
  bool have_message_ = false;
  bool is_label_ = false;
  std::string label_;
  int charset_ = 0;
  int toggle_ = 0;
  int group_ = 0;        // the data group being sent
  int offset_ = 0;       // its bytes already sent; 0 before its start
  int prev_length_ = 0;  // the previous frame's X-PAD field when it was the producer's own
  bool raw_pending_ = false;
  FramePad raw_;
};

// Reads each frame's PAD and gathers its Dynamic Labels.
class PadReader {
 public:
  // The tail of one whole frame of `frame_bytes` bytes at `frame` with `crc_groups` ScF-CRC
  // bytes. An X-PAD field that would reach into the header and CRC word, or a continuation
  // without a known length, reads as none.
  void read_frame(const uint8_t* frame, int frame_bytes, int crc_groups);
  // A frame whose tail is missing (a truncated frame): nothing continues across it.
  void lose_frame();

  FramePad pad;                                               // the last frame's
  DlsReassembler::Event event = DlsReassembler::Event::NONE;  // what its X-PAD completed
  DlsReassembler dls;

 private:
  void take_subfield(int app, const uint8_t* bytes, int n);

  int prev_length_ = 0;  // the previous frame's X-PAD field
  int prev_app_ = 0;     // the application a frame without CI flag continues; 0 none
  uint8_t group_[DLS_MAX_GROUP_BYTES] = {};
  int group_length_ = 0;
  bool in_group_ = false;
};

}  // namespace format
