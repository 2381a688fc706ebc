// ostrelenc: the program's frames, one per buffer with its time; settings the program refuses
// refused at negotiation with the allowed values; the delay it reports is the one decodes show.
#include <gst/audio/audio.h>
#include <gst/check/gstharness.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gst_support.h"
#include "test_support.h"

namespace {

using gst_support::Collected;

struct EncodeCase {
  const char* properties;            // of the element, gst-launch style
  std::vector<std::string> options;  // the same for ostrel
  int layer, rate, channels;
  size_t samples;  // per channel
};

std::string raw_caps(int rate, int channels) {
  return "audio/x-raw, format=S16LE, layout=interleaved, rate=" + std::to_string(rate) +
         ", channels=" + std::to_string(channels);
}

Collected encode(const std::string& properties, int rate, int channels, const std::string& pcm,
                 size_t chunk) {
  return gst_support::run_harness("ostrelenc " + properties, raw_caps(rate, channels), pcm, chunk);
}

TEST(OstrelEnc, GivesTheProgramsFramesOneBufferEach) {
  const EncodeCase cases[] = {
      {"", {"-S44100"}, 2, 44100, 2, 1152 * 6 + 100},
      {"bitrate=128 mode=joint-stereo crc=true",
       {"-S48000", "-B128", "-Mj", "-E"},
       2,
       48000,
       2,
       1152 * 5},
      {"mode=dual-channel bitrate=256 psymodel=2 emphasis=50/15 copyright=true",
       {"-S32000", "-Md", "-B256", "-Pa", "-D5", "-C"},
       2,
       32000,
       2,
       1152 * 4 + 1},
      {"bitrate=64", {"-S48000", "-Mm", "-B64"}, 2, 48000, 1, 1152 * 3 + 500},
      {"layer=1 bitrate=384 original=true emphasis=ccitt",
       {"-l1", "-S44100", "-B384", "-O", "-Dc"},
       1,
       44100,
       2,
       384 * 20 + 383},
      {"layer=1 mode=single-channel bitrate=96 psymodel=2",
       {"-l1", "-S48000", "-Mm", "-B96", "-Pa"},
       1,
       48000,
       1,
       384 * 12},
      // The low rates, with the program's default bitrate there.
      {"", {"-S24000"}, 2, 24000, 2, 1152 * 4 + 7},
      {"layer=1 mode=single-channel bitrate=64",
       {"-l1", "-S16000", "-Mm", "-B64"},
       1,
       16000,
       1,
       384 * 9},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.properties);
    const std::string dir = testing_support::temp_dir();
    const std::string pcm =
        testing_support::pcm_bytes(gst_support::test_signal(c.channels, c.samples));
    const std::string expected =
        gst_support::ostrel_frames(dir, gst_support::put_file(dir, "in.raw", pcm), c.options);
    // Odd pieces, so that frames straddle buffers.
    const Collected got = encode(c.properties, c.rate, c.channels, pcm, 2 * c.channels * 1001);
    ASSERT_TRUE(got.error.empty()) << got.error;
    EXPECT_TRUE(gst_support::same_bytes(got.bytes, expected));

    const size_t per_frame = c.layer == 1 ? 384 : 1152;
    const size_t frames = (c.samples + per_frame - 1) / per_frame;
    ASSERT_EQ(got.sizes.size(), frames);
    size_t at = 0;
    for (size_t i = 0; i < frames; ++i) {
      // Each buffer begins with a syncword and the next one's begins where it ends.
      EXPECT_EQ(static_cast<uint8_t>(got.bytes[at]), 0xFF) << "frame " << i;
      EXPECT_EQ(static_cast<uint8_t>(got.bytes[at + 1]) & 0xF0, 0xF0) << "frame " << i;
      at += got.sizes[i];
      // Times moved back by the delay (the lookahead), none before 0: the first frames of
      // Layer I, whose delay is longer than a frame, start at 0 with less or nothing.
      const size_t delay = c.layer == 1 ? 545 : 481;
      const auto time_of = [&](size_t sample) {
        return gst_util_uint64_scale_int(sample > delay ? sample - delay : 0, GST_SECOND, c.rate);
      };
      const GstClockTime start = time_of(i * per_frame);
      const GstClockTime end = time_of((i + 1) * per_frame);
      EXPECT_EQ(got.pts[i], start) << "frame " << i;
      // A whole frame's time even for the last, completed with silence (the first timed and the
      // last to the nanosecond: each is scaled on its own).
      EXPECT_NEAR(static_cast<double>(got.durations[i]), static_cast<double>(end - start),
                  start == 0 || i + 1 == frames ? 1 : 0)
          << "frame " << i;
    }
    EXPECT_NE(got.caps.back().find("layer=(int)" + std::to_string(c.layer)), std::string::npos)
        << got.caps.back();
  }
}

TEST(OstrelEnc, ReportsAFramesLatencyAndItsDelayAsLookahead) {
  for (int layer : {1, 2}) {
    const int samples = layer == 1 ? 384 : 1152;
    GstHarness* h = gst_harness_new("ostrelenc");
    g_object_set(h->element, "layer", layer, nullptr);
    gst_harness_set_src_caps_str(h, raw_caps(32000, 2).c_str());
    gst_harness_push(h, gst_harness_create_buffer(h, 4 * samples));
    EXPECT_EQ(gst_harness_query_latency(h), gst_util_uint64_scale_int(samples, GST_SECOND, 32000));
    EXPECT_EQ(gst_audio_encoder_get_lookahead(GST_AUDIO_ENCODER(h->element)),
              layer == 1 ? 545 : 481);
    gst_harness_teardown(h);
  }
}

// What the program's -B check refuses, at negotiation, naming the setting and what it allows.
TEST(OstrelEnc, RefusesCombinationsNamingTheAllowedValues) {
  struct Refusal {
    const char* properties;
    int rate, channels;
    const char* message;
  };
  const Refusal refusals[] = {
      {"bitrate=80", 44100, 2,
       "bitrate 80 kbit/s is not allowed for Layer II with two channels; allowed bitrates "
       "(kbit/s): 64, 96, 112, 128, 160, 192, 224, 256, 320, 384"},
      {"bitrate=40 mode=joint-stereo", 48000, 2, "bitrate 40 kbit/s is not allowed for Layer II"},
      {"layer=1 bitrate=96", 32000, 2,
       "Layer I with two channels; allowed bitrates (kbit/s): 64, 128, 192, 256, 320, 384, 448"},
      {"bitrate=224", 44100, 1,
       "bitrate 224 kbit/s is not allowed for Layer II with single channel; allowed bitrates "
       "(kbit/s): 32, 48, 56, 64, 80, 96, 112, 128, 160, 192"},
      {"layer=1 bitrate=448 mode=single-channel", 44100, 1,
       "Layer I with single channel; allowed bitrates (kbit/s): 32, 64, 96, 128, 160, 192, 224"},
      {"bitrate=192", 22050, 2,
       "bitrate 192 kbit/s is not allowed for Layer II with two channels; allowed bitrates "
       "(kbit/s): 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.properties);
    const Collected got =
        encode(r.properties, r.rate, r.channels, std::string(4 * 2000, '\0'), 4000);
    EXPECT_NE(got.error.find(r.message), std::string::npos) << got.error;
    EXPECT_TRUE(got.bytes.empty());
  }
}

// Raw audio the element cannot take: an element error naming the rate, width or channel count,
// and what it takes, not a bare not-negotiated.
TEST(OstrelEnc, RefusesInputNamingWhatItTakes) {
  const std::string takes =
      ": ostrelenc takes interleaved S16LE samples of 1 or 2 channels at 16000, 22050, 24000, "
      "32000, 44100 or 48000 Hz";
  const struct {
    const char* format;
    int rate, channels;
    std::string message;
  } cases[] = {
      {"S16LE", 11025, 2, "cannot take 11025 Hz" + takes},
      {"U8", 44100, 2, "cannot take 8-bit U8 samples" + takes},
      {"S16LE", 48000, 6, "cannot take 6 channels" + takes},
      {"F32LE", 8000, 3, "cannot take 32-bit F32LE samples, 3 channels, 8000 Hz" + takes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string caps = std::string("audio/x-raw, format=") + c.format +
                             ", layout=interleaved, rate=" + std::to_string(c.rate) +
                             ", channels=" + std::to_string(c.channels) +
                             // as decoders and parsers give it, for more than two channels
                             ", channel-mask=(bitmask)" + std::to_string((1 << c.channels) - 1);
    const Collected got =
        gst_support::run_harness("ostrelenc", caps, std::string(4 * 2000, '\0'), 4000);
    EXPECT_EQ(got.error, c.message);
    EXPECT_TRUE(got.bytes.empty());
  }
}

// The lag that minimises the difference between input and decode, over the first channel.
size_t best_lag(const std::vector<int16_t>& input, const std::vector<int16_t>& decoded,
                int channels) {
  size_t best = 0;
  double best_error = -1;
  const size_t compared = 20000;
  for (size_t lag = 0; lag <= 1152; ++lag) {
    double error = 0;
    for (size_t i = 0; i < compared; ++i) {
      const double d = decoded[(i + lag) * channels] - input[i * channels];
      error += d * d;
    }
    if (best_error < 0 || error < best_error) best_error = error, best = lag;
  }
  return best;
}

TEST(OstrelEnc, ItsDelayIsTheLagOfADecode) {
  for (int layer : {1, 2}) {
    const std::string dir = testing_support::temp_dir();
    const std::vector<int16_t> input = gst_support::test_signal(2, 48000);
    const std::string properties = "layer=" + std::to_string(layer) + " bitrate=384";
    const Collected stream =
        encode(properties, 48000, 2, testing_support::pcm_bytes(input), 4 * 1152);
    const std::vector<int16_t> decoded = gst_support::samples_of(
        gst_support::palvo_raw(dir, gst_support::put_file(dir, "s.mp2", stream.bytes), false));
    GstElement* element = gst_element_factory_make("ostrelenc", nullptr);
    ASSERT_NE(element, nullptr);
    g_object_set(element, "layer", layer, nullptr);
    int delay = 0;
    g_object_get(element, "delay", &delay, nullptr);
    gst_object_unref(element);
    EXPECT_EQ(static_cast<int>(best_lag(input, decoded, 2)), delay) << "layer " << layer;
  }
}

}  // namespace
