/*
 * Runs GStreamer elements over test data and gathers what comes out, to be compared with what the
 * command-line programs write. run_pipeline plays a parsed pipeline: on_sample fills a locked Sink
 * from a streaming thread while the caller waits on the bus. run_harness pushes the buffers itself
 * and needs no lock. Both record output through add_buffer, and both need the global environment
 * to have initialised GStreamer, which googletest does before the first test.
 */
#include "gst_support.h"

#include <gst/app/gstappsink.h>
#include <gst/check/gstharness.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "test_support.h"

namespace gst_support {
namespace {

// This build's plugin and the few of GStreamer's the tests use, scanned in this process (a
// sanitized plugin cannot load into GStreamer's scanner), into a registry of the process's own,
// so that tests running at once never share one being written.
class GstEnvironment : public testing::Environment {
 public:
  // The variables must be set before gst_init, which reads them as it loads the registry and scans
  // for plugins.
  void SetUp() override {
    registry_ = std::string(g_get_tmp_dir()) + "/ostrel-gst-" + std::to_string(getpid()) + ".bin";
    g_setenv("GST_REGISTRY_1_0", registry_.c_str(), TRUE);
    g_setenv("GST_PLUGIN_PATH", PLUGIN_DIR, TRUE);
    g_setenv("GST_PLUGIN_SYSTEM_PATH_1_0", SYSTEM_PLUGIN_DIR, TRUE);
    g_setenv("GST_REGISTRY_FORK", "no", TRUE);
    gst_init(nullptr, nullptr);
  }
  void TearDown() override { std::remove(registry_.c_str()); }

 private:
  std::string registry_;
};
const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new GstEnvironment);

// Appends one buffer to every list of `c`, so index i means the same buffer in each; one that
// cannot be mapped is left out of all. Times may be GST_CLOCK_TIME_NONE, and missing caps become
// an empty string.
void add_buffer(Collected& c, GstBuffer* buffer, GstCaps* caps) {
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  c.bytes.append(reinterpret_cast<const char*>(map.data), map.size);
  c.sizes.push_back(map.size);
  gst_buffer_unmap(buffer, &map);
  c.pts.push_back(GST_BUFFER_PTS(buffer));
  c.durations.push_back(GST_BUFFER_DURATION(buffer));
  gchar* text = caps ? gst_caps_to_string(caps) : g_strdup("");
  c.caps.push_back(text);
  g_free(text);
}

struct Sink {
  std::mutex lock;
  Collected collected;
};

GstFlowReturn on_sample(GstAppSink* appsink, gpointer data) {
  Sink* sink = static_cast<Sink*>(data);
  GstSample* sample = gst_app_sink_pull_sample(appsink);
  if (!sample) return GST_FLOW_ERROR;
  std::lock_guard<std::mutex> hold(sink->lock);
  // The buffer and caps are borrowed from the sample, so they must be used before it is released;
  // add_buffer copies what it keeps.
  add_buffer(sink->collected, gst_sample_get_buffer(sample), gst_sample_get_caps(sample));
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

// Waits for the end; false with the message in `error` on an error.
bool wait_for(GstElement* pipeline, GstMessageType until, std::string& error) {
  GstBus* bus = gst_element_get_bus(pipeline);
  // Other messages popped on the way are dropped. An error also ends the wait, so a failing
  // pipeline does not sit out the 120 seconds.
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, 120 * GST_SECOND, static_cast<GstMessageType>(until | GST_MESSAGE_ERROR));
  gst_object_unref(bus);
  if (!message) {
    error = "timed out";
    return false;
  }
  bool ok = true;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* e = nullptr;
    gst_message_parse_error(message, &e, nullptr);
    error = e ? e->message : "error";
    g_clear_error(&e);
    ok = false;
  }
  gst_message_unref(message);
  return ok;
}

}  // namespace

// GLib's own start-up allocations live as long as the process. Telling them apart takes whole
// stacks, which frame pointers alone do not give through GLib.
extern "C" const char* __lsan_default_suppressions() { return "leak:_dl_init\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

Collected run_pipeline(const std::string& description,
                       const std::function<void(GstElement*)>& paused) {
  GError* parse_error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &parse_error);
  Collected failed;
  if (!pipeline) {
    failed.error = parse_error ? parse_error->message : "cannot parse";
    g_clear_error(&parse_error);
    return failed;
  }
  // A pipeline can come back together with a recoverable error, which still has to be freed.
  g_clear_error(&parse_error);
  Sink sink;
  GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  EXPECT_NE(out, nullptr) << description;
  if (out) {
    GstAppSinkCallbacks callbacks = {};
    callbacks.new_sample = on_sample;
    // The callback holds a pointer to this stack frame's `sink`, so the pipeline must be stopped
    // before the function returns.
    gst_app_sink_set_callbacks(GST_APP_SINK(out), &callbacks, &sink, nullptr);
    // Take buffers as fast as they come, not at their clock times.
    g_object_set(out, "sync", FALSE, nullptr);
    gst_object_unref(out);
  }
  std::string error;
  bool ok = true;
  if (paused) {
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    ok = wait_for(pipeline, GST_MESSAGE_ASYNC_DONE, error);
    if (ok) paused(pipeline);
  }
  if (ok) {
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    ok = wait_for(pipeline, GST_MESSAGE_EOS, error);
  }
  // Going to NULL ends the streaming threads, so on_sample cannot still be running when `sink` is
  // emptied and destroyed. Elements must also be in NULL before their last unref.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  std::lock_guard<std::mutex> hold(sink.lock);
  Collected c = std::move(sink.collected);
  c.eos = ok;
  c.error = error;
  return c;
}

Collected run_harness(const std::string& element, const std::string& caps, const std::string& bytes,
                      size_t chunk, size_t flush_after) {
  GstHarness* h = gst_harness_new_parse(element.c_str());
  GstBus* bus = gst_bus_new();
  gst_element_set_bus(h->element, bus);
  gst_harness_set_src_caps_str(h, caps.c_str());
  Collected c;
  size_t at = 0;
  bool flushed = flush_after == 0;
  while (at < bytes.size()) {
    // Buffers are cut so that one ends exactly at flush_after: chunk 1000 and flush_after 2500
    // give 1000, 1000, 500, then 1000 again after the flush. `chunk` must be above 0 for `at` to
    // advance.
    size_t n = std::min(chunk, bytes.size() - at);
    if (!flushed) n = std::min(n, flush_after - at);
    GstBuffer* buffer = gst_harness_create_buffer(h, n);
    gst_buffer_fill(buffer, 0, bytes.data() + at, n);
    // Time 0 at the start and after the flush; the elements count on from there.
    if (at == 0 || at == flush_after) GST_BUFFER_PTS(buffer) = 0;
    // The push takes ownership of the buffer whatever it returns, so nothing is released on
    // failure. EOS is still sent after the break.
    if (gst_harness_push(h, buffer) != GST_FLOW_OK) break;
    at += n;
    if (!flushed && at == flush_after) {
      flushed = true;
      gst_harness_push_event(h, gst_event_new_flush_start());
      gst_harness_push_event(h, gst_event_new_flush_stop(TRUE));
      // The flush discards the current segment, and buffers need one ahead of them, so a new one
      // follows.
      GstSegment segment;
      gst_segment_init(&segment, GST_FORMAT_TIME);
      gst_harness_push_event(h, gst_event_new_segment(&segment));
      // What came out before the flush does not count.
      while (GstBuffer* old = gst_harness_try_pull(h)) gst_buffer_unref(old);
    }
  }
  c.eos = gst_harness_push_event(h, gst_event_new_eos());
  // Read once after EOS, so every buffer is listed with the final caps; null if none were set.
  GstCaps* out_caps = gst_pad_get_current_caps(h->sinkpad);
  while (GstBuffer* buffer = gst_harness_try_pull(h)) {
    add_buffer(c, buffer, out_caps);
    gst_buffer_unref(buffer);
  }
  if (out_caps) gst_caps_unref(out_caps);
  if (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
    GError* e = nullptr;
    gst_message_parse_error(m, &e, nullptr);
    c.error = e ? e->message : "error";
    g_clear_error(&e);
    gst_message_unref(m);
  }
  gst_element_set_bus(h->element, nullptr);
  gst_object_unref(bus);
  gst_harness_teardown(h);
  return c;
}

// When one string is a prefix of the other, the byte reported is the shorter length: "abc" against
// "abcd" differs at 3.
testing::AssertionResult same_bytes(const std::string& got, const std::string& expected) {
  if (got == expected) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  return testing::AssertionFailure() << got.size() << " bytes where " << expected.size()
                                     << " were expected, first difference at byte " << at;
}

// Low byte first: 0x34 0x12 gives 0x1234, and 0xFF 0xFF gives -1. The uint8_t casts keep a
// negative char from spreading its sign into the high byte. An odd last byte is dropped.
std::vector<int16_t> samples_of(const std::string& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                  static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return out;
}

std::string put_file(const std::string& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir + "/" + name;
  testing_support::write_file(path, bytes);
  return path;
}

std::string palvo_raw(const std::string& dir, const std::string& stream_path, bool half_rate) {
  const std::string out = dir + "/palvo" + (half_rate ? "-half" : "") + ".raw";
  std::vector<std::string> args = {stream_path, out, "-R"};
  if (half_rate) args.push_back("-H");
  // A file left by an earlier call would otherwise pass for this run's output when the program
  // writes none.
  std::remove(out.c_str());
  // A stream without frames may leave no file.
  testing_support::run_program(PALVO_PATH, args);
  return testing_support::file_exists(out) ? testing_support::read_file(out) : std::string();
}

std::string ostrel_frames(const std::string& dir, const std::string& raw_path,
                          const std::vector<std::string>& options) {
  const std::string out = dir + "/ostrel.mp2";
  std::vector<std::string> args = {raw_path, out};
  args.insert(args.end(), options.begin(), options.end());
  const auto run = testing_support::run_program(OSTREL_PATH, args);
  EXPECT_EQ(run.status, 0) << run.out;
  std::string stream = testing_support::read_file(out);
  EXPECT_FALSE(stream.empty());
  // The check is needed because EXPECT_FALSE does not stop the function and pop_back on an empty
  // string is undefined.
  if (!stream.empty()) stream.pop_back();
  return stream;
}

std::vector<int16_t> test_signal(int channels, size_t frames) {
  std::vector<int16_t> pcm = testing_support::sine(channels, 48000, 997.0, 0.4, frames);
  uint32_t state = 7;
  for (size_t i = 0; i < pcm.size(); ++i) {
    // A linear congruential generator, wrapping modulo 2^32. Its top 12 bits less 2048 are noise
    // in -2048..2047: the first state is 1025555898, whose top bits are 978, giving -1070. Odd
    // positions, the second channel in stereo, also get a repeating ramp within 0..6000, so the
    // two channels differ.
    state = state * 1664525u + 1013904223u;
    pcm[i] = static_cast<int16_t>(pcm[i] + static_cast<int>(state >> 20) - 2048 +
                                  (i % 2 ? static_cast<int>(i % 301) * 20 : 0));
  }
  return pcm;
}

}  // namespace gst_support
