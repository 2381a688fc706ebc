// ostreldec: palvo's samples for parsed and plain byte streams at both rates; a flush or a seek
// starts a new decode; damaged input never brings the pipeline down; decodebin chooses it.
#include <dirent.h>
#include <gst/check/gstharness.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gst_support.h"
#include "test_support.h"

namespace {

using gst_support::Collected;

// A stream of ostrel's for `options`, with its input of `samples` per channel.
std::string own_stream(const std::string& dir, const std::vector<std::string>& options,
                       int channels, size_t samples) {
  const std::string pcm = testing_support::pcm_bytes(gst_support::test_signal(channels, samples));
  std::string stream =
      gst_support::ostrel_frames(dir, gst_support::put_file(dir, "in.raw", pcm), options);
  return stream + '\0';  // as the program writes it
}

// The shared compliance streams and the low-rate vectors' streams.
std::vector<std::string> shared_streams() {
  std::vector<std::string> paths;
  for (const char* folder : {"compliance/streams", "vectors/lsf"}) {
    const std::string dir = testing_support::shared_path(folder);
    if (DIR* d = dir.empty() ? nullptr : opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        const std::string tail = name.size() > 4 ? name.substr(name.size() - 4) : "";
        if (tail == ".mp1" || tail == ".mp2") paths.push_back(dir + "/" + name);
      }
      closedir(d);
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string decode_pipeline(const std::string& path, bool parsed, bool half_rate) {
  return "filesrc location=" + path + (parsed ? " ! mpegaudioparse" : "") +
         " ! ostreldec half-rate=" + (half_rate ? "true" : "false") + " ! appsink name=out";
}

TEST(OstrelDec, GivesPalvosSamplesParsedOrNotAtBothRates) {
  const std::string dir = testing_support::temp_dir();
  std::vector<std::string> paths = {
      gst_support::put_file(dir, "a.mp2", own_stream(dir, {"-S44100", "-Mj", "-E"}, 2, 30000)),
      gst_support::put_file(dir, "b.mpa",
                            own_stream(dir, {"-l1", "-S32000", "-Mm", "-B128"}, 1, 20000)),
      gst_support::put_file(dir, "c.mp2", own_stream(dir, {"-S48000", "-Md", "-B256"}, 2, 25000)),
  };
  const std::vector<std::string> shared = shared_streams();
  if (shared.empty() && testing_support::shared_data_required())
    FAIL() << "shared compliance streams missing";
  paths.insert(paths.end(), shared.begin(), shared.end());
  for (const std::string& path : paths) {
    for (bool half_rate : {false, true}) {
      const std::string expected = gst_support::palvo_raw(dir, path, half_rate);
      ASSERT_FALSE(expected.empty()) << path;
      for (bool parsed : {true, false}) {
        SCOPED_TRACE(path + (half_rate ? " half rate" : "") + (parsed ? " parsed" : " bytes"));
        const Collected got = gst_support::run_pipeline(decode_pipeline(path, parsed, half_rate));
        ASSERT_TRUE(got.eos) << got.error;
        EXPECT_TRUE(gst_support::same_bytes(got.bytes, expected));
        if (path == paths[0]) {  // from a file, not live: 8 frames a buffer
          const size_t frames = expected.size() / (2 * 2 * 1152 / (half_rate ? 2 : 1));
          EXPECT_EQ(got.pts.size(), (frames + 7) / 8);
        }
        // Times from 0 on, each buffer where the one before ended.
        ASSERT_FALSE(got.pts.empty());
        EXPECT_EQ(got.pts[0], 0u);
        // (to the nanosecond per frame: the parser times each frame on its own, and a buffer
        // holds up to 8 frames, the shortest 8 ms)
        for (size_t i = 1; i < got.pts.size(); ++i)
          ASSERT_NEAR(static_cast<double>(got.pts[i]),
                      static_cast<double>(got.pts[i - 1] + got.durations[i - 1]),
                      1 + static_cast<double>(got.durations[i - 1] / (8 * GST_MSECOND)))
              << "buffer " << i;
      }
    }
  }
}

// One frame of latency, posted once for each format however the input is cut: in small pieces
// many buffers wait for each frame.
TEST(OstrelDec, SetsItsLatencyOncePerFormat) {
  const std::string dir = testing_support::temp_dir();
  const struct {
    std::string stream;
    int rate;
  } parts[] = {
      {own_stream(dir, {"-S48000"}, 2, 20 * 1152), 48000},
      {own_stream(dir, {"-S32000"}, 2, 20 * 1152), 32000},
  };
  GstHarness* h = gst_harness_new("ostreldec");
  GstBus* bus = gst_bus_new();
  gst_element_set_bus(h->element, bus);
  gst_harness_set_src_caps_str(h, "audio/mpeg, mpegversion=1, layer=2, rate=48000, channels=2");
  for (const auto& part : parts) {
    for (size_t at = 0; at < part.stream.size(); at += 100) {
      const size_t n = std::min<size_t>(100, part.stream.size() - at);
      ASSERT_EQ(gst_harness_push(h, gst_buffer_new_memdup(part.stream.data() + at, n)),
                GST_FLOW_OK);
    }
    EXPECT_EQ(gst_harness_query_latency(h), gst_util_uint64_scale_int(1152, GST_SECOND, part.rate));
  }
  int posted = 0;
  while (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_LATENCY)) {
    ++posted;
    gst_message_unref(m);
  }
  EXPECT_EQ(posted, 2);
  gst_element_set_bus(h->element, nullptr);
  gst_object_unref(bus);
  gst_harness_teardown(h);
}

TEST(OstrelDec, AFlushStartsANewDecode) {
  const std::string dir = testing_support::temp_dir();
  const std::string first = own_stream(dir, {"-S48000"}, 2, 20000);
  const std::string second = own_stream(dir, {"-l1", "-S44100", "-Mj"}, 2, 10000);
  const std::string expected =
      gst_support::palvo_raw(dir, gst_support::put_file(dir, "second.mpa", second), false);
  // The flush comes with half a frame and a decoded frame's successor held.
  for (size_t held : {size_t{300}, size_t{576 * 3 + 100}}) {
    const Collected got = gst_support::run_harness(
        "ostreldec", "audio/mpeg, mpegversion=1, layer=2, rate=48000, channels=2",
        first.substr(0, held) + second, 500, held);
    EXPECT_TRUE(got.error.empty()) << got.error;
    EXPECT_TRUE(gst_support::same_bytes(got.bytes, expected)) << "held " << held;
  }
}

TEST(OstrelDec, ASeekGivesTheSamplesOfADecodeStartedThere) {
  const std::string dir = testing_support::temp_dir();
  // 48 kHz Layer II at 128 kbit/s: every frame is 384 bytes and 24 ms.
  const std::string stream = own_stream(dir, {"-S48000", "-B128"}, 2, 1152 * 100);
  const std::string path = gst_support::put_file(dir, "s.mp2", stream);
  const GstClockTime frame = 24 * GST_MSECOND;
  const Collected got =
      gst_support::run_pipeline(decode_pipeline(path, true, false), [&](GstElement* pipeline) {
        EXPECT_TRUE(gst_element_seek_simple(
            pipeline, GST_FORMAT_TIME,
            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 40 * frame));
      });
  ASSERT_TRUE(got.eos) << got.error;
  ASSERT_FALSE(got.pts.empty());
  // From the frame sought, accurately; decoded as a new decoder decodes the frames from where
  // the parser starts again: there, or a frame before it, which the decoder then leaves out.
  EXPECT_EQ(got.pts[0], 40 * frame);
  const std::string cold = gst_support::palvo_raw(
      dir, gst_support::put_file(dir, "tail.mp2", stream.substr(40 * 384)), false);
  std::string warm = gst_support::palvo_raw(
      dir, gst_support::put_file(dir, "tail.mp2", stream.substr(39 * 384)), false);
  warm.erase(0, 1152 * 4);
  EXPECT_TRUE(gst_support::same_bytes(got.bytes, cold) || gst_support::same_bytes(got.bytes, warm));
}

// Any bytes: the frames palvo finds, the same samples, and an error only when there is no frame.
TEST(OstrelDec, DamagedAndJunkStreamsEndCleanly) {
  const std::string dir = testing_support::temp_dir();
  const std::string clean = own_stream(dir, {"-S48000", "-B128", "-E"}, 2, 1152 * 30);
  std::string junk;
  uint32_t state = 5;
  for (int i = 0; i < 3000; ++i) {
    state = state * 1664525u + 1013904223u;
    junk.push_back(static_cast<char>(state >> 24));
  }
  std::string damaged = clean;
  for (size_t at = 500; at < damaged.size(); at += 997)
    damaged[at] = static_cast<char>(~damaged[at]);
  struct Input {
    const char* name;
    std::string bytes;
  };
  const Input inputs[] = {
      {"junk before", junk + clean},
      {"junk between", clean.substr(0, 384 * 10) + junk + clean.substr(384 * 10)},
      {"cut inside a frame", clean.substr(0, 384 * 12 + 200)},
      {"flipped bytes", damaged},
      {"0xFF", std::string(5000, '\xFF')},
      {"junk only", junk},
      {"zeros", std::string(4000, '\0')},
      {"one byte", std::string(1, '\xFF')},
  };
  for (const Input& input : inputs) {
    SCOPED_TRACE(input.name);
    const std::string path = gst_support::put_file(dir, "in.bin", input.bytes);
    const std::string expected = gst_support::palvo_raw(dir, path, false);
    const Collected bytes = gst_support::run_pipeline(decode_pipeline(path, false, false));
    if (expected.empty()) {
      EXPECT_FALSE(bytes.eos);
      EXPECT_EQ(bytes.error, "No Layer I or II frame found in the stream.");
    } else {
      EXPECT_TRUE(bytes.eos) << bytes.error;
      EXPECT_TRUE(gst_support::same_bytes(bytes.bytes, expected));
    }
    // Through the parser: whatever it passes on, the pipeline ends by itself.
    const Collected parsed = gst_support::run_pipeline(decode_pipeline(path, true, false));
    EXPECT_TRUE(parsed.eos || !parsed.error.empty());
    EXPECT_NE(parsed.error, "timed out");
  }
}

TEST(OstrelDec, DecodebinChoosesItForBothLayers) {
  // Ranked above every other decoder of the two layers, so that decodebin and playbin take it.
  for (const char* layer : {"1", "2"}) {
    GList* decoders = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_DECODER | GST_ELEMENT_FACTORY_TYPE_MEDIA_AUDIO, GST_RANK_MARGINAL);
    GstCaps* caps = gst_caps_from_string(
        (std::string("audio/mpeg, mpegversion=1, mpegaudioversion=1, parsed=true, rate=48000, "
                     "channels=2, layer=") +
         layer)
            .c_str());
    GList* fitting = gst_element_factory_list_filter(decoders, caps, GST_PAD_SINK, FALSE);
    fitting = g_list_sort(fitting, gst_plugin_feature_rank_compare_func);
    ASSERT_NE(fitting, nullptr);
    GstPluginFeature* first = GST_PLUGIN_FEATURE(fitting->data);
    EXPECT_STREQ(gst_plugin_feature_get_name(first), "ostreldec");
    // Above primary, the rank of other MPEG audio decoders (not loaded in these tests).
    EXPECT_GT(gst_plugin_feature_get_rank(first), static_cast<guint>(GST_RANK_PRIMARY));
    if (fitting->next) {
      EXPECT_GT(gst_plugin_feature_get_rank(first),
                gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(fitting->next->data)));
    }
    gst_plugin_feature_list_free(fitting);
    gst_plugin_feature_list_free(decoders);
    gst_caps_unref(caps);
  }
  if (HasFailure()) return;  // decodebin would pick another decoder
  const std::string dir = testing_support::temp_dir();
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"-l1", "-S48000"}, std::vector<std::string>{"-S44100", "-Mj"}}) {
    const std::string path =
        gst_support::put_file(dir, "s.mp2", own_stream(dir, options, 2, 20000));
    const Collected got =
        gst_support::run_pipeline("filesrc location=" + path + " ! decodebin ! appsink name=out");
    ASSERT_TRUE(got.eos) << got.error;
    EXPECT_TRUE(gst_support::same_bytes(got.bytes, gst_support::palvo_raw(dir, path, false)))
        << options[0];
  }
}

}  // namespace
