/*
 * Packs Dynamic Label groups into the X-PAD of successive frames and unpacks them again.
 * PadProducer picks a subfield layout once, in its constructor; next_frame then copies the current
 * message group by group, with group_ and offset_ holding the place between calls. PadReader works
 * out each frame's subfields, feeds their bytes to take_subfield and hands whole groups to dls.
 * Both sides remember the previous field's length, since a frame without CI flag does not state
 * it, so frames must be processed in order.
 */
#include "format/dab_pad.h"

#include <cstring>

namespace format {
namespace {

constexpr int CI_LENGTH_SHIFT = 5;
constexpr int CI_APP_MASK = 31;
constexpr int HEADER_AND_CRC_BYTES = (HEADER_LEN + CRC_LEN) / 8;

// The application a frame without CI flag continues after a subfield of type `app`: a data
// group's start goes on as its continuation.
int continued_app(int app) { return app == APP_DLS_START ? APP_DLS_CONTINUATION : app; }

struct Plan {
  int index[MAX_XPAD_CIS] = {};
  int subfields = 0;
  int data = 0;
};

// The subfields whose CIs, end marker and data fit `room` bytes with the most data, fewest
// subfields on a tie.
void best_plan(int room, int depth, Plan& trial, Plan& best) {
  if (trial.subfields > 0) {
    const int overhead = trial.subfields + (trial.subfields < MAX_XPAD_CIS ? 1 : 0);
    if (overhead + trial.data <= room && trial.data > best.data) best = trial;
  }
  if (depth == MAX_XPAD_CIS) return;
  // Indices never rise along a plan, so each set of lengths is tried in one order only. With 13
  // bytes of room, a single 8-byte subfield loses to 6 + 4: two CIs, the marker and 10 data bytes
  // fill it exactly.
  const int from = trial.subfields > 0 ? trial.index[trial.subfields - 1] : 7;
  for (int i = from; i >= 0; --i) {
    trial.index[trial.subfields++] = i;
    trial.data += XPAD_SUBFIELD_BYTES[i];
    best_plan(room, depth + 1, trial, best);
    trial.data -= XPAD_SUBFIELD_BYTES[i];
    --trial.subfields;
  }
}

}  // namespace

void put_frame_pad(uint8_t* frame_end, int crc_groups, const FramePad& pad) {
  for (int i = 0; i < pad.xpad_length; ++i)
    frame_end[-xpad_offset_from_end(i, crc_groups)] = pad.xpad[i];
  put_fpad(frame_end, pad.fpad);
}

PadProducer::PadProducer(int xpad_bytes) {
  if (!valid_xpad_bytes(xpad_bytes)) xpad_bytes = 0;
  xpad_bytes_ = xpad_bytes;
  if (xpad_bytes < MIN_VARIABLE_XPAD_BYTES) return;
  Plan trial, best;
  best_plan(xpad_bytes, 0, trial, best);
  plan_subfields_ = best.subfields;
  plan_length_ = best.subfields + (best.subfields < MAX_XPAD_CIS ? 1 : 0) + best.data;
  for (int s = 0; s < best.subfields; ++s) plan_[s] = best.index[s];
}

void PadProducer::start_message(const DlsMessage& message) {
  message_ = message;
  have_message_ = true;
  // Dropping the place in the old group makes the next message frame carry a CI of the start type,
  // at which the reader discards its partial group.
  group_ = 0;
  offset_ = 0;
}

bool PadProducer::set_label(const std::string& label, int charset) {
  if (xpad_bytes_ == 0) return false;
  if (is_label_ && label == label_ && charset == charset_) return true;
  DlsMessage message;
  // A label that follows any earlier message flips the toggle. It stays in a local until the
  // message is built, so a rejected label changes nothing.
  const int toggle = have_message_ ? toggle_ ^ 1 : 0;
  if (!dls_label_message(label, charset, toggle, message)) return false;
  toggle_ = toggle;
  is_label_ = true;
  label_ = label;
  charset_ = charset;
  start_message(message);
  return true;
}

void PadProducer::remove_label() {
  // A command that is already current is not restarted. Before any label the command is still
  // sent, with toggle 0.
  if (xpad_bytes_ == 0 || (have_message_ && !is_label_)) return;
  is_label_ = false;
  label_.clear();
  start_message(dls_remove_message(toggle_));
}

bool PadProducer::set_raw_xpad(const uint8_t* bytes, int n, FPad fpad) {
  const bool fits = fpad.kind == XPadKind::SHORT ? n == SHORT_XPAD_BYTES
                                                 : fpad.kind == XPadKind::VARIABLE && n >= 1;
  if (!fits || n > xpad_bytes_) return false;
  raw_ = FramePad{};
  raw_.fpad = fpad;
  std::memcpy(raw_.xpad, bytes, static_cast<std::size_t>(n));
  raw_.xpad_length = n;
  raw_pending_ = true;
  return true;
}

// Up to n bytes of the current data group; a group that ends leaves the rest of the n zero.
int PadProducer::fill(uint8_t* at, int n) {
  const DataGroup& g = message_.group[group_];
  const int take = g.length - offset_ < n ? g.length - offset_ : n;
  std::memcpy(at, g.bytes + offset_, static_cast<std::size_t>(take));
  offset_ += take;
  // Offset 0 tells next_frame that the next subfield starts a group. The modulo repeats the
  // message from its first group.
  if (offset_ == g.length) {
    offset_ = 0;
    group_ = (group_ + 1) % message_.groups;
  }
  return take;
}

void PadProducer::next_frame(FramePad& out) {
  out = FramePad{};
  if (raw_pending_) {
    out = raw_;
    raw_pending_ = false;
    // Length 0 forces a CI in the next message frame, so it cannot pass for a continuation of the
    // raw field; offset 0 sends the interrupted group again from its start.
    prev_length_ = 0;
    offset_ = 0;
    return;
  }
  if (!have_message_) {
    prev_length_ = 0;
    return;
  }
  const bool is_short = xpad_bytes_ == SHORT_XPAD_BYTES;
  out.fpad.kind = is_short ? XPadKind::SHORT : XPadKind::VARIABLE;
  // In short X-PAD a 9-byte group takes 3 bytes in a CI frame, then 4, then 2 followed by zeros;
  // offset_ is then 0 and the next frame has a CI again.
  if (offset_ > 0 && prev_length_ > 0) {
    // Inside a data group: one subfield as long as the previous field.
    out.xpad_length = prev_length_;
    fill(out.xpad, prev_length_);
    return;
  }
  out.fpad.ci_flag = true;
  if (is_short) {
    out.xpad[0] = static_cast<uint8_t>(offset_ == 0 ? APP_DLS_START : APP_DLS_CONTINUATION);
    fill(out.xpad + 1, SHORT_XPAD_BYTES - 1);
    out.xpad_length = prev_length_ = SHORT_XPAD_BYTES;
    return;
  }
  // With subfields of 6 and 4 bytes, data starts at byte 3. A new group longer than 6 bytes gives
  // the CIs 0x22 (index 1, type 2) and 0x03 (index 0, type 3).
  int at = plan_subfields_ + (plan_subfields_ < MAX_XPAD_CIS ? 1 : 0);  // end marker: zero
  for (int s = 0; s < plan_subfields_; ++s) {
    const int app = offset_ == 0 ? APP_DLS_START : APP_DLS_CONTINUATION;
    out.xpad[s] = static_cast<uint8_t>(plan_[s] << CI_LENGTH_SHIFT | app);
    fill(out.xpad + at, XPAD_SUBFIELD_BYTES[plan_[s]]);
    at += XPAD_SUBFIELD_BYTES[plan_[s]];
  }
  out.xpad_length = prev_length_ = plan_length_;
}

void PadReader::lose_frame() {
  pad = FramePad{};
  event = DlsReassembler::Event::NONE;
  prev_length_ = 0;
  prev_app_ = 0;
  in_group_ = false;
}

void PadReader::take_subfield(int app, const uint8_t* bytes, int n) {
  if (app == APP_DLS_START) {
    in_group_ = true;
    group_length_ = 0;
  } else if (app != APP_DLS_CONTINUATION || !in_group_) {
    return;
  }
  for (int i = 0; i < n && in_group_; ++i) {
    group_[group_length_++] = bytes[i];
    if (group_length_ < DLS_PREFIX_BYTES) continue;
    // The length is known from the second byte on and is at most DLS_MAX_GROUP_BYTES, which bounds
    // the writes to group_. A length of 0 stops the gathering until the next start.
    const int need = dls_group_length(group_[0], group_[1]);
    if (need == 0 || group_length_ < need) {
      in_group_ = need != 0;
      continue;
    }
    in_group_ = false;  // what follows in the subfield is padding
    const DlsReassembler::Event e = dls.take_group(group_, need);
    if (e != DlsReassembler::Event::NONE) event = e;
  }
}

void PadReader::read_frame(const uint8_t* frame, int frame_bytes, int crc_groups) {
  const uint8_t* end = frame + frame_bytes;
  pad = FramePad{};
  event = DlsReassembler::Event::NONE;
  const int room_bytes = frame_bytes - HEADER_AND_CRC_BYTES - crc_groups - FPAD_BYTES;
  const int room = room_bytes < MAX_XPAD_BYTES ? room_bytes : MAX_XPAD_BYTES;
  if (frame_bytes < HEADER_AND_CRC_BYTES + crc_groups + FPAD_BYTES) return lose_frame();
  const FPad fpad = get_fpad(end);
  auto byte = [&](int i) { return end[-xpad_offset_from_end(i, crc_groups)]; };
  struct Sub {
    int app, at, n;
  } sub[MAX_XPAD_CIS];
  int subs = 0, length = 0;
  if (fpad.kind == XPadKind::SHORT) {
    length = SHORT_XPAD_BYTES;
    if (fpad.ci_flag)
      sub[subs++] = {byte(0) & CI_APP_MASK, 1, SHORT_XPAD_BYTES - 1};
    else if (prev_app_ != 0)
      sub[subs++] = {prev_app_, 0, SHORT_XPAD_BYTES};
  } else if (fpad.kind == XPadKind::VARIABLE && fpad.ci_flag) {
    int data = 0, cis = 0;
    // The room limit keeps the search for an end marker from running into the CRC word and header.
    for (; cis < MAX_XPAD_CIS && cis < room; ++cis) {
      const int ci = byte(cis);
      if ((ci & CI_APP_MASK) == APP_END_MARKER) break;
      sub[subs++] = {ci & CI_APP_MASK, data, XPAD_SUBFIELD_BYTES[ci >> CI_LENGTH_SHIFT]};
      data += sub[subs - 1].n;
    }
    // Offsets so far count from the end of the CI list, whose size is known only now: CIs 0x22 and
    // 0x03 plus the marker move them from 0 and 6 to 3 and 9.
    const int list = cis + (cis < MAX_XPAD_CIS ? 1 : 0);
    for (int s = 0; s < subs; ++s) sub[s].at += list;
    length = list + data;
  } else if (fpad.kind == XPadKind::VARIABLE && prev_length_ > 0 && prev_app_ != 0) {
    length = prev_length_;
    sub[subs++] = {prev_app_, 0, prev_length_};
  }
  // A field that cannot be placed breaks continuation as a lost frame does. The F-PAD is stored
  // afterwards because lose_frame clears pad.
  if (fpad.kind == XPadKind::NONE || length == 0 || length > room) {
    lose_frame();
    pad.fpad = fpad;
    return;
  }
  pad.fpad = fpad;
  pad.xpad_length = length;
  for (int i = 0; i < length; ++i) pad.xpad[i] = byte(i);
  for (int s = 0; s < subs; ++s) take_subfield(sub[s].app, pad.xpad + sub[s].at, sub[s].n);
  prev_length_ = length;
  prev_app_ = subs > 0 ? continued_app(sub[subs - 1].app) : 0;
}

}  // namespace format
