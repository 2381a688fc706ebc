// DAB in the elements: ostrelenc dab writes ostrel --dab's frames, one whole frame per buffer,
// with its dls label (changed while playing from the next frame on); ostreldec dab posts each
// label as the title tag.
#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gst_support.h"
#include "test_support.h"

namespace {

// A frame holds 1152 samples, 24 ms at 48 kHz, and 128000 bit/s * 0.024 s / 8 gives 384 bytes.
constexpr int FRAME_BYTES = 384;  // 128 kbit/s at 48 kHz
constexpr size_t FRAMES = 60;

const std::string CAPS = "audio/x-raw, format=S16LE, layout=interleaved, rate=48000, channels=2";

// Pushes the PCM into ostrelenc, `change` (when given) set as the label after `change_at`
// frames; returns every buffer.
std::vector<std::string> encode(const std::string& properties, const std::string& pcm,
                                const char* change = nullptr, size_t change_at = 0) {
  // The description is parsed into a bin, so h->element is that bin; the name enc is what lets the
  // encoder itself be fetched, to change its property later.
  GstHarness* h = gst_harness_new_parse(("ostrelenc name=enc " + properties).c_str());
  GstElement* element = gst_bin_get_by_name(GST_BIN(h->element), "enc");
  gst_harness_set_src_caps_str(h, CAPS.c_str());
  // 1152 samples of 2 channels at 2 bytes, 4608 bytes. The PCM has to be a whole number of frames,
  // since each fill copies a full one.
  const size_t frame = 1152 * 4;
  for (size_t at = 0; at < pcm.size(); at += frame) {
    // Set before the push, so with change_at 20 the frames 0 to 19 have gone in under the old
    // label and frame 20 is the first pushed after the change.
    if (change && at == change_at * frame) g_object_set(element, "dls", change, nullptr);
    GstBuffer* buffer = gst_harness_create_buffer(h, frame);
    gst_buffer_fill(buffer, 0, pcm.data() + at, frame);
    if (at == 0) GST_BUFFER_PTS(buffer) = 0;
    EXPECT_EQ(gst_harness_push(h, buffer), GST_FLOW_OK);
  }
  // End of stream makes the encoder give out what it still holds, so it has to come before the
  // buffers are pulled.
  gst_harness_push_event(h, gst_event_new_eos());
  std::vector<std::string> buffers;
  while (GstBuffer* b = gst_harness_try_pull(h)) {
    std::string bytes(gst_buffer_get_size(b), '\0');
    gst_buffer_extract(b, 0, bytes.data(), bytes.size());
    buffers.push_back(bytes);
    gst_buffer_unref(b);
  }
  // The lookup by name returned a reference of its own, released here apart from the harness.
  gst_object_unref(element);
  gst_harness_teardown(h);
  return buffers;
}

// The titles ostreldec dab posts for the stream, in order.
std::vector<std::string> titles(const std::string& stream) {
  GstHarness* h = gst_harness_new_parse("ostreldec dab=true");
  gst_harness_set_src_caps_str(h, "audio/mpeg, mpegversion=1, layer=2, rate=48000, channels=2");
  // The whole stream goes in as one buffer, so the decoder has to find the frame boundaries
  // itself.
  GstBuffer* buffer = gst_harness_create_buffer(h, stream.size());
  gst_buffer_fill(buffer, 0, stream.data(), stream.size());
  gst_harness_push(h, buffer);
  gst_harness_push_event(h, gst_event_new_eos());
  std::vector<std::string> seen;
  while (GstEvent* e = gst_harness_try_pull_event(h)) {
    if (GST_EVENT_TYPE(e) == GST_EVENT_TAG) {
      GstTagList* tags = nullptr;
      // The tag list still belongs to the event, while the title below is a copy that must be
      // freed.
      gst_event_parse_tag(e, &tags);
      gchar* title = nullptr;
      if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &title)) {
        // Repeats in a row count once, but a label that returns after another is listed again: A,
        // A, B, A gives A, B, A.
        if (seen.empty() || seen.back() != title) seen.emplace_back(title);
        g_free(title);
      }
    }
    gst_event_unref(e);
  }
  gst_harness_teardown(h);
  return seen;
}

std::string joined(const std::vector<std::string>& buffers) {
  std::string all;
  for (const std::string& b : buffers) all += b;
  return all;
}

}  // namespace

TEST(OstrelEncDab, WritesTheProgramsFramesWithTheLabel) {
  const std::string dir = testing_support::temp_dir();
  const std::string pcm = testing_support::pcm_bytes(gst_support::test_signal(2, 1152 * FRAMES));
  const std::string raw = gst_support::put_file(dir, "in.raw", pcm);
  gst_support::put_file(dir, "labels.txt", "Hello DAB\n");
  const auto program =
      testing_support::run_program(OSTREL_PATH, {raw, dir + "/out.mp2", "-S48000", "-B128", "--dab",
                                                 "--pad", "16", "--dls", dir + "/labels.txt"});
  ASSERT_EQ(program.status, 0) << program.out;
  const std::vector<std::string> buffers =
      encode("bitrate=128 dab=true pad=16 dls=\"Hello DAB\"", pcm);
  ASSERT_EQ(buffers.size(), FRAMES);
  // Checked buffer by buffer, because joining them for the comparison below hides where each one
  // ends.
  for (const std::string& b : buffers) EXPECT_EQ(b.size(), static_cast<size_t>(FRAME_BYTES));
  EXPECT_TRUE(
      gst_support::same_bytes(joined(buffers), testing_support::read_file(dir + "/out.mp2")));
  EXPECT_EQ(titles(joined(buffers)), std::vector<std::string>{"Hello DAB"});
}

TEST(OstrelEncDab, LabelChangedWhilePlayingArrives) {
  const std::string pcm = testing_support::pcm_bytes(gst_support::test_signal(2, 1152 * FRAMES));
  const std::vector<std::string> buffers =
      encode("bitrate=128 dab=true dls=First", pcm, "Second label", 20);
  ASSERT_EQ(buffers.size(), FRAMES);
  EXPECT_EQ(titles(joined(buffers)), (std::vector<std::string>{"First", "Second label"}));
}

TEST(OstrelEncDab, RefusalSaysWhatDabAllows) {
  const std::string pcm = testing_support::pcm_bytes(gst_support::test_signal(2, 1152 * 2));
  // The encoder takes 44100 Hz without dab, so the error comes from the DAB setting and not from
  // the caps.
  const gst_support::Collected got = gst_support::run_harness(
      "ostrelenc dab=true", "audio/x-raw, format=S16LE, layout=interleaved, rate=44100, channels=2",
      pcm, pcm.size());
  EXPECT_EQ(got.error, "DAB: sampling rate 44100 Hz: 48000 or 24000 Hz only");
}
