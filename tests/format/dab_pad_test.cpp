#include "format/dab_pad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "format/dab_dls.h"

using namespace format;

namespace {

std::string text(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

// Frames of `frame_bytes` carrying only the producer's PAD, read back by a reader.
struct Link {
  PadProducer producer;
  PadReader reader;
  int frame_bytes;
  std::vector<uint8_t> frame;
  Link(int xpad, int bytes) : producer(xpad), frame_bytes(bytes) {}
  // One frame; the reader's event.
  DlsReassembler::Event step() {
    FramePad pad;
    producer.next_frame(pad);
    frame.assign(static_cast<std::size_t>(frame_bytes), 0);
    put_frame_pad(frame.data() + frame_bytes, 4, pad);
    reader.read_frame(frame.data(), frame_bytes, 4);
    EXPECT_LE(pad.xpad_length, producer.xpad_bytes());
    EXPECT_EQ(reader.pad.xpad_length, pad.xpad_length);
    return reader.event;
  }
  // Frames until the reader reports something (at most `limit`); -1 when it never does.
  int frames_until(DlsReassembler::Event want, int limit = 400) {
    for (int f = 1; f <= limit; ++f) {
      const DlsReassembler::Event e = step();
      if (e == want) return f;
      EXPECT_EQ(e, DlsReassembler::Event::NONE);
    }
    return -1;
  }
};

}  // namespace

TEST(Dls, SegmentsOfLabels) {
  struct Case {
    int bytes, segments, last_length;
  } cases[] = {{1, 1, 1}, {16, 1, 16}, {17, 2, 1}, {128, 8, 16}};
  for (const Case& c : cases) {
    DlsMessage m;
    ASSERT_TRUE(dls_label_message(text(c.bytes), CHARSET_UTF8, 1, m));
    ASSERT_EQ(m.groups, c.segments);
    for (int s = 0; s < m.groups; ++s) {
      const DataGroup& g = m.group[s];
      const int length = s + 1 == m.groups ? c.last_length : 16;
      ASSERT_EQ(g.length, 2 + length + 2);
      EXPECT_EQ(g.bytes[0],
                0x80 | (s == 0 ? 0x40 : 0) | (s + 1 == m.groups ? 0x20 : 0) | (length - 1));
      EXPECT_EQ(g.bytes[1], s == 0 ? 0xF0 : s << 4);
      const uint16_t crc = dls_crc(g.bytes, g.length - 2);
      EXPECT_EQ(g.bytes[g.length - 2], crc >> 8);
      EXPECT_EQ(g.bytes[g.length - 1], crc & 0xFF);
    }
  }
  DlsMessage m;
  EXPECT_FALSE(dls_label_message("", CHARSET_UTF8, 0, m));
  EXPECT_FALSE(dls_label_message(text(129), CHARSET_UTF8, 0, m));
  const DlsMessage remove = dls_remove_message(1);
  ASSERT_EQ(remove.groups, 1);
  EXPECT_EQ(remove.group[0].length, 4);
  EXPECT_EQ(remove.group[0].bytes[0], 0x80 | 0x60 | 0x10 | 0x01);
  EXPECT_EQ(remove.group[0].bytes[1], 0);
}

TEST(Dls, ReassemblyInAnyOrderReportsOnceAndChecksCrc) {
  DlsMessage m;
  const std::string label = text(40) + "\xC3\xA9";  // UTF-8 survives as bytes
  ASSERT_TRUE(dls_label_message(label, CHARSET_UTF8, 0, m));
  DlsReassembler r;
  // A damaged segment is dropped; the label waits for a good copy.
  DataGroup bad = m.group[1];
  bad.bytes[3] ^= 1;
  EXPECT_EQ(r.take_group(bad.bytes, bad.length), DlsReassembler::Event::NONE);
  EXPECT_EQ(r.bad_groups, 1u);
  for (int s : {2, 0})
    EXPECT_EQ(r.take_group(m.group[s].bytes, m.group[s].length), DlsReassembler::Event::NONE);
  EXPECT_EQ(r.take_group(m.group[1].bytes, m.group[1].length), DlsReassembler::Event::NEW_LABEL);
  EXPECT_EQ(r.label(), label);
  EXPECT_EQ(r.charset(), CHARSET_UTF8);
  for (int s = 0; s < 3; ++s)
    EXPECT_EQ(r.take_group(m.group[s].bytes, m.group[s].length), DlsReassembler::Event::NONE);
  // A new label (toggle changed): segments of the old one gathered before do not mix in.
  ASSERT_TRUE(dls_label_message("short", CHARSET_EBU_LATIN, 1, m));
  EXPECT_EQ(r.take_group(m.group[0].bytes, m.group[0].length), DlsReassembler::Event::NEW_LABEL);
  EXPECT_EQ(r.label(), "short");
  EXPECT_EQ(r.charset(), CHARSET_EBU_LATIN);
  const DlsMessage remove = dls_remove_message(1);
  EXPECT_EQ(r.take_group(remove.group[0].bytes, 4), DlsReassembler::Event::REMOVED);
  EXPECT_EQ(r.label(), "");
  EXPECT_EQ(r.take_group(remove.group[0].bytes, 4), DlsReassembler::Event::NONE);
}

TEST(PadProducer, ToggleChangesPerNewLabelOnly) {
  // Short X-PAD: a CI frame starts each label's first group, prefix byte 0 at xpad[1].
  PadProducer p(SHORT_XPAD_BYTES);
  auto first_prefix = [&p] {
    FramePad pad;
    p.next_frame(pad);
    EXPECT_TRUE(pad.fpad.ci_flag);
    EXPECT_EQ(pad.xpad[0], APP_DLS_START);
    return pad.xpad[1] & 0xF0;
  };
  ASSERT_TRUE(p.set_label("one", CHARSET_UTF8));
  EXPECT_EQ(first_prefix(), 0x60);  // toggle 0, first, last
  ASSERT_TRUE(p.set_label("two", CHARSET_UTF8));
  EXPECT_EQ(first_prefix(), 0xE0);
  ASSERT_TRUE(p.set_label("two", CHARSET_UTF8));  // the same label: no change
  FramePad pad;
  p.next_frame(pad);
  EXPECT_FALSE(pad.fpad.ci_flag);  // still inside the group
  p.remove_label();
  EXPECT_EQ(first_prefix(), 0xF0);  // the command keeps the toggle
  ASSERT_TRUE(p.set_label("three", CHARSET_UTF8));
  EXPECT_EQ(first_prefix(), 0x60);
  EXPECT_FALSE(p.set_label(text(129), CHARSET_UTF8));
  EXPECT_FALSE(PadProducer(0).set_label("x", CHARSET_UTF8));
}

TEST(PadProducer, NoLabelNoXPad) {
  PadProducer p(16);
  FramePad pad;
  p.next_frame(pad);
  EXPECT_EQ(pad.fpad.kind, XPadKind::NONE);
  EXPECT_EQ(pad.xpad_length, 0);
}

// Labels of 1, 16, 17 and 128 bytes, in both character sets, over short X-PAD and variable X-PAD
// of several sizes; then a remove and a new label.
TEST(PadLink, LabelsArriveOverShortAndVariableXPad) {
  for (int xpad : {4, 6, 7, 16, 23, 60, 196}) {
    for (int bytes : {1, 16, 17, 128}) {
      for (int charset : {CHARSET_UTF8, CHARSET_EBU_LATIN}) {
        SCOPED_TRACE(testing::Message() << xpad << " " << bytes << " " << charset);
        Link link(xpad, 400);
        const std::string label = text(bytes);
        ASSERT_TRUE(link.producer.set_label(label, charset));
        ASSERT_GT(link.frames_until(DlsReassembler::Event::NEW_LABEL), 0);
        EXPECT_EQ(link.reader.dls.label(), label);
        EXPECT_EQ(link.reader.dls.charset(), charset);
        // Repeated while current, reported once.
        for (int f = 0; f < 60; ++f) EXPECT_EQ(link.step(), DlsReassembler::Event::NONE);
        link.producer.remove_label();
        ASSERT_GT(link.frames_until(DlsReassembler::Event::REMOVED), 0);
        std::string next = label;
        next[0] = '!';
        ASSERT_TRUE(link.producer.set_label(next, charset));
        ASSERT_GT(link.frames_until(DlsReassembler::Event::NEW_LABEL), 0);
        EXPECT_EQ(link.reader.dls.label(), next);
        EXPECT_EQ(link.reader.dls.bad_groups, 0u);
      }
    }
  }
}

TEST(PadLink, XPadFields) {
  // Short: a CI frame (CI, 3 bytes), then continuation frames of 4 bytes.
  Link s(SHORT_XPAD_BYTES, 100);
  ASSERT_TRUE(s.producer.set_label(text(16), CHARSET_UTF8));
  s.step();
  EXPECT_EQ(s.reader.pad.fpad.kind, XPadKind::SHORT);
  EXPECT_TRUE(s.reader.pad.fpad.ci_flag);
  EXPECT_EQ(s.reader.pad.xpad[1], 0x6F);  // the prefix: first and last segment, 16 bytes
  s.step();
  EXPECT_FALSE(s.reader.pad.fpad.ci_flag);
  EXPECT_EQ(s.reader.pad.xpad[0], 'B');
  // Variable, 23 bytes: subfields of 16 and 4 bytes with the end marker, which hold one group.
  Link v(23, 100);
  ASSERT_TRUE(v.producer.set_label(text(40), CHARSET_UTF8));
  v.step();
  const FramePad& pad = v.reader.pad;
  EXPECT_EQ(pad.fpad.kind, XPadKind::VARIABLE);
  ASSERT_EQ(pad.xpad_length, 23);
  EXPECT_EQ(pad.xpad[0], 4 << 5 | APP_DLS_START);
  EXPECT_EQ(pad.xpad[1], 0 << 5 | APP_DLS_CONTINUATION);
  EXPECT_EQ(pad.xpad[2], APP_END_MARKER);
  EXPECT_EQ(pad.xpad[3], 0x4F);
  // The stored bytes stand reversed before the ScF-CRC bytes.
  EXPECT_EQ(v.frame[100 - 2 - 4 - 1], pad.xpad[0]);
  EXPECT_EQ(v.frame[100 - 2 - 4 - 23], pad.xpad[22]);
  v.step();
  EXPECT_TRUE(pad.fpad.ci_flag);
  EXPECT_EQ(pad.xpad[3], 0x0F);  // the second segment
  // Variable, 8 bytes: one CI, the end marker and 6 bytes; the 20-byte group goes on in two
  // continuation frames as long as the whole field, the second ending in padding.
  Link c(8, 100);
  ASSERT_TRUE(c.producer.set_label(text(40), CHARSET_UTF8));
  c.step();
  EXPECT_EQ(c.reader.pad.xpad[0], 1 << 5 | APP_DLS_START);
  for (int f = 0; f < 2; ++f) {
    c.step();
    EXPECT_FALSE(c.reader.pad.fpad.ci_flag);
    EXPECT_EQ(c.reader.pad.xpad_length, 8);
  }
  EXPECT_EQ(c.reader.pad.xpad[7], 0);
  c.step();
  EXPECT_TRUE(c.reader.pad.fpad.ci_flag);
}

TEST(PadLink, RawXPadGoesOutForOneFrame) {
  Link link(16, 100);
  ASSERT_TRUE(link.producer.set_label(text(60), CHARSET_UTF8));
  link.step();
  // A field of the caller's own: a CI of 6 bytes of application 12, the end marker, the data.
  const uint8_t raw[8] = {1 << 5 | 12, 0, 9, 8, 7, 6, 5, 4};
  EXPECT_FALSE(link.producer.set_raw_xpad(raw, 17, {XPadKind::VARIABLE, true}));
  EXPECT_FALSE(link.producer.set_raw_xpad(raw, 8, {XPadKind::SHORT, true}));
  ASSERT_TRUE(link.producer.set_raw_xpad(raw, 8, {XPadKind::VARIABLE, true}));
  link.step();
  ASSERT_EQ(link.reader.pad.xpad_length, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(link.reader.pad.xpad[i], raw[i]);
  // The label's interrupted group starts again, and the label arrives whole.
  link.step();
  EXPECT_TRUE(link.reader.pad.fpad.ci_flag);
  EXPECT_GT(link.frames_until(DlsReassembler::Event::NEW_LABEL), 0);
  EXPECT_EQ(link.reader.dls.label(), text(60));
}

TEST(PadReader, FieldsThatDoNotFitReadAsNone) {
  // A variable field of four 48-byte subfields in a frame of 60 bytes.
  std::vector<uint8_t> frame(60, 0);
  FramePad pad;
  pad.fpad = {XPadKind::VARIABLE, true};
  pad.xpad_length = 4;
  for (int i = 0; i < 4; ++i) pad.xpad[i] = 7 << 5 | APP_DLS_START;
  put_frame_pad(frame.data() + 60, 2, pad);
  PadReader r;
  r.read_frame(frame.data(), 60, 2);
  EXPECT_EQ(r.pad.xpad_length, 0);
  // Then a continuation frame: no length to continue with.
  pad.fpad.ci_flag = false;
  put_frame_pad(frame.data() + 60, 2, pad);
  r.read_frame(frame.data(), 60, 2);
  EXPECT_EQ(r.pad.xpad_length, 0);
  r.read_frame(frame.data(), 3, 2);  // shorter than a tail
  EXPECT_EQ(r.pad.xpad_length, 0);
}

// Untrusted tails: whatever the bytes, the reader stays inside the frame (the sanitizer build
// checks) and keeps its field within the room before the tail.
TEST(PadReader, ArbitraryTailsStayInsideTheFrame) {
  uint32_t seed = 1;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 24;
  };
  PadReader r;
  for (int trial = 0; trial < 5000; ++trial) {
    const int bytes = static_cast<int>(next() % 260);
    std::vector<uint8_t> frame(static_cast<std::size_t>(bytes));
    for (uint8_t& b : frame) b = static_cast<uint8_t>(next());
    if (bytes >= 2) frame[static_cast<std::size_t>(bytes - 2)] &= 0x3F;  // F-PAD type 00
    const int groups = trial % 2 ? 2 : 4;
    r.read_frame(frame.data(), bytes, groups);
    EXPECT_LE(r.pad.xpad_length, std::max(0, bytes - 6 - groups - 2));
  }
}
