#include "encoder/psycho1/psycho_model1.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "reference/db_sum.h"
#include "simd/cpu_path.h"
#include "test_support.h"

using namespace encoder;

// The path a coder created now takes (the processor's, unless OSTREL_CPU says baseline).
const simd::CpuPath PATH = simd::detect_cpu_path();

namespace {

struct Settings {
  int layer, sampling_frequency, bitrate_index, mode;
};

struct ModelRun {
  format::FrameHeader header;
  format::CodingParams params;
  std::unique_ptr<Model1State> state = std::make_unique<Model1State>();
  PcmFrame pcm = {};
  ScaleMax scale_max = {};
  Smr smr = {};

  explicit ModelRun(const Settings& s) {
    header.layer = s.layer;
    header.sampling_frequency = s.sampling_frequency;
    header.bitrate_index = s.bitrate_index;
    header.mode = s.mode;
    params.frame_header = &header;
    format::derive_frame_params(params);
    for (auto& row : smr)
      for (double& v : row) v = 1234.0;
  }
  void frame() {
    if (header.layer == 2)
      psycho_model1_l2(*state, pcm, scale_max, smr, params, PATH);
    else
      psycho_model1_l1(*state, pcm, scale_max, smr, params, PATH);
  }
  int subbands() const { return header.layer == 2 ? params.sblimit : 32; }
};

// Layer II 44.1 kHz stereo 192 (96 per channel), Layer II 48 kHz mono 64, Layer I 44.1 kHz
// stereo 192 (96 per channel), Layer I 32 kHz mono 64, Layer I 48 kHz stereo 128.
const Settings SETUPS[] = {{2, 0, 10, 0}, {2, 1, 4, 3}, {1, 0, 6, 1}, {1, 2, 2, 3}, {1, 1, 4, 2}};

TEST(Model1, DigitalSilenceGivesSmrAgainstTheThresholdInQuiet) {
  for (const Settings& s : SETUPS) {
    SCOPED_TRACE(testing::Message() << "layer " << s.layer << " sf " << s.sampling_frequency
                                    << " bitrate " << s.bitrate_index);
    ModelRun run(s);
    // Even subbands: scale factors too small to count; odd ones: 0.5 (-6.02 dB).
    for (int ch = 0; ch < 2; ++ch)
      for (int sb = 0; sb < 32; ++sb) run.scale_max[ch][sb] = sb % 2 ? 0.5 : 1e-20;
    run.frame();
    run.frame();

    const ThresholdTable& table = load_threshold_table(s.layer, s.sampling_frequency);
    const int per_channel = format::bitrate_kbps(run.header) / run.params.channels;
    const double offset = per_channel >= 96 ? 12.0 : 0.0;
    const int lines_per_subband = s.layer == 2 ? 16 : 8;
    const double silence =
        10.0 * std::log10(1e-20 + lines_per_subband * std::pow(10.0, -109.691 / 10.0));
    const int last_subband = table.entries[table.count - 1].line / lines_per_subband;
    for (int ch = 0; ch < run.params.channels; ++ch)
      for (int sb = 0; sb < run.subbands(); ++sb) {
        double min_threshold = table.entries[table.count - 1].quiet;
        if (sb < last_subband) {
          min_threshold = 1e9;
          for (int i = 1; i < table.count; ++i)
            if (table.entries[i].line / lines_per_subband == sb)
              min_threshold = std::min(
                  min_threshold, reference::db_sum(table.entries[i].quiet - offset, DB_FLOOR));
        }
        const double level = sb % 2 ? 20.0 * std::log10(0.5 * 32768) - 10.0 : silence;
        EXPECT_NEAR(run.smr[ch][sb], level - min_threshold, 1e-9) << "ch " << ch << " sb " << sb;
      }
    // Rows and subbands the model does not serve keep their contents.
    for (int sb = run.subbands(); sb < 32; ++sb) EXPECT_EQ(run.smr[0][sb], 1234.0);
    if (run.params.channels == 1) {
      for (double v : run.smr[1]) EXPECT_EQ(v, 1234.0);
    }
  }
}

TEST(Model1, LastEntrySubbandsTakeItsThresholdInQuiet) {
  ModelRun run({2, 0, 10, 0});
  run.frame();
  // Silence, scale factors at 1e-20: the spectrum level of a silent subband against 68 dB.
  EXPECT_NEAR(run.smr[0][29], 10.0 * std::log10(1e-20 + 16e-20 * std::pow(10.0, 9.0309)) - 68.0,
              1e-9);
}

// An impulse at sample `at` of the first frame, then a silent frame: does each frame's
// analysis block see it? The block starts 192 samples before the frame's first new sample.
TEST(Model1, BlockOverlapsThePreviousFrameBy192Samples) {
  struct Case {
    int layer, at;
    bool first, second;
  };
  const Case cases[] = {
      {2, 831, true, false},  {2, 832, false, false}, {2, 959, false, false}, {2, 961, false, true},
      {2, 1151, false, true}, {1, 191, true, false},  {1, 193, true, true},   {1, 319, true, true},
      {1, 320, false, true},  {1, 383, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layer << " at " << c.at);
    const Settings setup = {c.layer, 0, c.layer == 2 ? 10 : 6, 0};
    ModelRun silent(setup);
    ModelRun run(setup);
    silent.frame();
    run.pcm[0][c.at] = 32767;  // scale_max 0: the SMR follows the spectrum alone
    run.frame();
    EXPECT_EQ(run.smr[0][0] != silent.smr[0][0], c.first);
    run.pcm[0][c.at] = 0;
    silent.frame();
    run.frame();
    bool differs = false;
    for (int sb = 0; sb < run.subbands(); ++sb) differs |= run.smr[0][sb] != silent.smr[0][sb];
    EXPECT_EQ(differs, c.second);
    EXPECT_EQ(run.smr[1][0], silent.smr[1][0]);  // channel 1 stays silent
  }
}

// Frames of a tone with noise, so that every masker path is exercised.
void fill_tone(ModelRun& run, int frame_index) {
  const int rate = format::SAMPLE_RATE_HZ[run.header.sampling_frequency];
  const int n = run.header.layer == 2 ? 1152 : 384;
  unsigned seed = 12345u + frame_index;
  for (int ch = 0; ch < 2; ++ch)
    for (int i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      const double t = static_cast<double>(frame_index * n + i) / rate;
      const double noise = static_cast<int>((seed >> 16) & 0x7FF) - 1024;
      run.pcm[ch][i] = static_cast<int16_t>(std::lround(
          12000.0 * std::sin(2 * 3.141592653589793 * (440.0 + 3080.0 * ch) * t) + noise));
    }
  for (int ch = 0; ch < 2; ++ch)
    for (int sb = 0; sb < 32; ++sb) run.scale_max[ch][sb] = sb < 4 ? 0.5 : 0.01;
}

TEST(Model1, RunsAreIndependentAndRepeatable) {
  // Two runs of different settings interleaved in one process give what each gives alone.
  ModelRun a({2, 0, 10, 0}), b({1, 2, 6, 0}), a_alone({2, 0, 10, 0}), b_alone({1, 2, 6, 0});
  for (int f = 0; f < 4; ++f) {
    fill_tone(a, f);
    fill_tone(b, f);
    a.frame();
    b.frame();
  }
  for (int f = 0; f < 4; ++f) {
    fill_tone(a_alone, f);
    a_alone.frame();
  }
  for (int f = 0; f < 4; ++f) {
    fill_tone(b_alone, f);
    b_alone.frame();
  }
  for (int ch = 0; ch < 2; ++ch)
    for (int sb = 0; sb < 32; ++sb) {
      EXPECT_EQ(a.smr[ch][sb], a_alone.smr[ch][sb]);
      EXPECT_EQ(b.smr[ch][sb], b_alone.smr[ch][sb]);
    }
}

TEST(Model1, EveryLayerAndRateTakesAnySignal) {
  // Full-scale noise, a full-scale square wave at the Nyquist rate, single clicks, silence.
  for (int layer : {1, 2})
    for (int sf = 0; sf < 3; ++sf) {
      SCOPED_TRACE(testing::Message() << "layer " << layer << " sf " << sf);
      ModelRun run({layer, sf, 14, 0});
      unsigned seed = 7u;
      for (int f = 0; f < 8; ++f) {
        for (int ch = 0; ch < 2; ++ch)
          for (int i = 0; i < 1152; ++i) {
            seed = seed * 1103515245u + 12345u;
            int16_t v = 0;
            if (f % 4 == 0) v = static_cast<int16_t>(seed >> 16);
            if (f % 4 == 1) v = i % 2 ? 32767 : -32768;
            if (f % 4 == 2) v = i == 100 * (ch + 1) ? -32768 : 0;
            run.pcm[ch][i] = v;
          }
        for (int ch = 0; ch < 2; ++ch)
          for (int sb = 0; sb < 32; ++sb) run.scale_max[ch][sb] = f % 2 ? 2.0 : 0.0;
        run.frame();
        for (int ch = 0; ch < 2; ++ch)
          for (int sb = 0; sb < run.subbands(); ++sb) EXPECT_TRUE(std::isfinite(run.smr[ch][sb]));
      }
    }
}

}  // namespace
