#include "decoder/synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "cpu_paths.h"
#include "format/window_table.h"
#include "simd/cpu_path.h"

using namespace decoder;

// The path a coder created now takes (the processor's, unless OSTREL_CPU says baseline).
const simd::CpuPath PATH = simd::detect_cpu_path();

namespace {

// The standard's synthesis, written out directly in double: a 64-step history of n-subband
// matrixing (N[i][k] = cos((n/2 + i)(2k + 1) pi / 2n)), the window D decimated to 16n taps.
struct ReferenceSynthesis {
  int n;  // 32 full rate, 16 half rate
  std::vector<double> v;
  explicit ReferenceSynthesis(int subbands) : n(subbands), v(32 * subbands, 0.0) {}

  std::vector<double> matrix(const float* s) const {
    std::vector<double> out(2 * n);
    for (int i = 0; i < 2 * n; ++i) {
      double sum = 0.0;
      for (int k = 0; k < n; ++k)
        sum += std::cos((n / 2 + i) * (2 * k + 1) * M_PI / (2 * n)) * s[k];
      out[i] = sum;
    }
    return out;
  }

  // Sums in 16-bit PCM units (32768 x the standard's output).
  std::vector<double> step(const float* s) {
    for (int i = 32 * n - 1; i >= 2 * n; --i) v[i] = v[i - 2 * n];
    const std::vector<double> m = matrix(s);
    for (int i = 0; i < 2 * n; ++i) v[i] = m[i];
    const int decimate = 32 / n;
    std::vector<double> out(n, 0.0);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < 16; ++i) {
        const int u = j + n * i;  // U[u] from V, as the standard builds it
        const int half = i / 2;
        const double value = (i & 1) ? v[4 * n * half + 3 * n + j] : v[4 * n * half + j];
        out[j] += value * format::WINDOW_C_2P21[decimate * u] / 65536.0 * 32768.0;
      }
    return out;
  }
};

std::vector<float> random_values(std::mt19937& rng, double scale) {
  std::uniform_real_distribution<double> d(-scale, scale);
  std::vector<float> s(32);
  for (float& x : s) x = static_cast<float>(d(rng));
  return s;
}

int synth(SynthesisState& st, int n, const std::vector<float>& s, int ch, int16_t (&out)[32]) {
  const auto& values = *reinterpret_cast<const float(*)[32]>(s.data());
  return n == 32 ? synthesize_full(st, values, ch, out, PATH)
                 : synthesize_half(st, values, ch, out, PATH);
}

}  // namespace

TEST(Synthesis, FastTransformMatchesDirectMatrixing) {
  std::mt19937 rng(7);
  for (int n : {32, 16}) {
    SynthesisState st;
    ReferenceSynthesis ref(n);
    for (int t = 0; t < 40; ++t) {
      const std::vector<float> s = random_values(rng, 1.0);
      int16_t out[32];
      synth(st, n, s, 0, out);
      // The ring keeps V[0..n/2-1], V[3n/2], V[n..3n/2-1] shifted: the 2n values that matter.
      const std::vector<double> v = ref.matrix(s.data());
      const double* r = n == 32 ? &st.ring_full[0][st.pos_full] : &st.ring_half[0][st.pos_half];
      const int h = n / 2;
      for (int i = 0; i < n; ++i) {
        const double expected = i < h ? v[i] : i == h ? v[3 * h] : v[n + i - h];
        EXPECT_NEAR(r[i], expected, 4e-6) << "n " << n << " value " << i;
      }
    }
  }
}

TEST(Synthesis, OutputMatchesStandardFilterWithinOneStep) {
  std::mt19937 rng(11);
  for (int n : {32, 16}) {
    SynthesisState st;
    ReferenceSynthesis ref[2] = {ReferenceSynthesis(n), ReferenceSynthesis(n)};
    int differ = 0, total = 0;
    for (int t = 0; t < 200; ++t)
      for (int ch = 0; ch < 2; ++ch) {
        const std::vector<float> s = random_values(rng, ch ? 0.01 : 0.04);
        int16_t out[32];
        EXPECT_EQ(synth(st, n, s, ch, out), 0);
        const std::vector<double> expected = ref[ch].step(s.data());
        for (int j = 0; j < n; ++j) {
          const double e = std::ceil(expected[j]);
          EXPECT_NEAR(out[j], e, 1.0) << "n " << n << " t " << t << " j " << j;
          differ += out[j] != e;
          ++total;
        }
      }
    EXPECT_LT(differ, total / 100) << "n " << n;
  }
}

TEST(Synthesis, SilenceInSilenceOut) {
  SynthesisState st;
  const float zero[32] = {};
  for (int t = 0; t < 40; ++t)
    for (int ch = 0; ch < 2; ++ch) {
      int16_t out[32];
      EXPECT_EQ(synthesize_full(st, zero, ch, out, PATH), 0);
      for (int16_t s : out) ASSERT_EQ(s, 0);
      EXPECT_EQ(synthesize_half(st, zero, ch, out, PATH), 0);
      for (int j = 0; j < 16; ++j) ASSERT_EQ(out[j], 0);
    }
}

TEST(Synthesis, ChannelsShareThePositionAndMonoAdvancesAlike) {
  std::mt19937 rng(3);
  SynthesisState stereo, mono;
  for (int t = 0; t < 30; ++t) {
    const std::vector<float> s = random_values(rng, 0.5);
    int16_t a[32], b[32], m[32];
    synth(stereo, 32, s, 0, a);
    synth(stereo, 32, s, 1, b);
    synth(mono, 32, s, 0, m);
    for (int j = 0; j < 32; ++j) {
      ASSERT_EQ(a[j], b[j]);
      ASSERT_EQ(a[j], m[j]);
    }
  }
  EXPECT_EQ(stereo.pos_full, mono.pos_full);
}

TEST(Synthesis, RoundsUpwardAndLimits) {
  // Output 10 is SYNTH_WINDOW[10][13] (exactly 1.0) times value 26 of step 13, plus terms of
  // steps that are zero here: plant the sum in the history, then synthesize a silent step.
  // The same value also feeds output 22 (window [22][13]), which may clip on its own.
  const double w22 = format::WINDOW_C_2P21[22 + 32 * 13] / 2.0;
  const struct {
    float planted;
    int16_t sample;
    int clipped;
  } cases[] = {{-0.7f, 0, 0},         {0.2f, 1, 0},           {32767.0f, 32767, 0},
               {32767.25f, 32767, 1}, {-32768.5f, -32768, 0}, {-32769.0f, -32768, 1},
               {1e9f, 32767, 1},      {-1e9f, -32768, 1}};
  for (const auto& c : cases) {
    SynthesisState st;
    constexpr int RING = 32 * decoder::RING_STEPS;
    const int pos = (st.pos_full + RING - 32) % RING;
    const int at = (pos + 32 * 13 + 26) % RING;
    st.ring_full[0][at] = st.ring_full[0][at + RING] = c.planted;  // each step is held twice
    const float zero[32] = {};
    int16_t out[32];
    const double other = std::ceil(w22 * c.planted);
    const int other_clipped = other > 32767 || other < -32768;
    EXPECT_EQ(synthesize_full(st, zero, 0, out, PATH), c.clipped + other_clipped) << c.planted;
    EXPECT_EQ(out[10], c.sample) << c.planted;
    EXPECT_EQ(out[9], 0);
  }
}

TEST(Synthesis, HalfRateClipsMiddleSampleInPlace) {
  // Half-rate output 8 sums the odd steps' value 8 with the window's row 16.
  const double w = format::WINDOW_C_2P21[16 + 32 * 15];
  ASSERT_NE(w, 0.0);
  for (float planted : {1e6f, -1e6f}) {
    SynthesisState st;
    const int pos = (st.pos_half + 256 - 16) % 256;
    const int at = (pos + 16 * 15 + 8) % 256;
    st.ring_half[1][at] = st.ring_half[1][at + 256] = planted;
    const float zero[32] = {};
    int16_t out[32];
    out[16] = 1234;
    synthesize_half(st, zero, 0, out, PATH);
    EXPECT_EQ(synthesize_half(st, zero, 1, out, PATH), 1);
    EXPECT_EQ(out[8], (planted > 0) == (w > 0) ? 32767 : -32768);
    EXPECT_EQ(out[7], 0);
    EXPECT_EQ(out[16], 1234);  // half rate writes 16 samples only
  }
}

// Every path gives the same samples and counts, at both rates, with values loud enough to clip.
TEST(Synthesis, EveryPathGivesTheBaselineSamples) {
  std::mt19937 rng(3);
  for (int n : {32, 16}) {
    SynthesisState baseline;
    std::vector<SynthesisState> others(testing_support::cpu_paths().size());
    for (int t = 0; t < 300; ++t)
      for (int ch = 0; ch < 2; ++ch) {
        const std::vector<float> s = random_values(rng, t % 3 == 0 ? 1.5 : 0.05);
        const auto& values = *reinterpret_cast<const float(*)[32]>(s.data());
        int16_t expected[32] = {};
        const int clipped =
            n == 32 ? synthesize_full(baseline, values, ch, expected, simd::CpuPath::BASELINE)
                    : synthesize_half(baseline, values, ch, expected, simd::CpuPath::BASELINE);
        for (std::size_t i = 0; i < others.size(); ++i) {
          const simd::CpuPath path = testing_support::cpu_paths()[i];
          int16_t out[32] = {};
          EXPECT_EQ(n == 32 ? synthesize_full(others[i], values, ch, out, path)
                            : synthesize_half(others[i], values, ch, out, path),
                    clipped);
          for (int j = 0; j < n; ++j) ASSERT_EQ(out[j], expected[j]) << n << " " << t << " " << j;
        }
      }
  }
}

// A run of sample times gives what one call per time and channel gives, on every path and at
// both rates, through stereo and single-channel runs in turn (times without channel 1 leave its
// history as a 16-step ring would) and loud values that clip.
TEST(Synthesis, RunsGiveWhatOneCallPerTimeGives) {
  std::mt19937 rng(5);
  const struct {
    int channels, times;
  } runs[] = {{2, 36}, {1, 12}, {1, 36}, {2, 12}, {2, 7}, {1, 4}, {2, 36}, {1, 5}, {2, 36}};
  for (const simd::CpuPath path : testing_support::cpu_paths())
    for (int n : {32, 16}) {
      SynthesisState by_run, by_call;
      for (const auto& r : runs) {
        std::vector<std::vector<float>> values[2];
        SynthesisRun run;
        run.channels = r.channels;
        run.times = r.times;
        int16_t out[2][MAX_RUN_TIMES][32] = {};
        for (int c = 0; c < 2; ++c) {
          run.out[c] = out[c];
          for (int t = 0; t < r.times; ++t)
            values[c].push_back(random_values(rng, t % 5 == 0 ? 1.5 : 0.05));
          for (int t = 0; t < r.times; ++t) run.rows[c][t] = values[c][t].data();
        }
        const int clipped = n == 32 ? synthesize_run_full(by_run, run, path)
                                    : synthesize_run_half(by_run, run, path);
        int expected_clipped = 0;
        for (int t = 0; t < r.times; ++t)
          for (int c = 0; c < r.channels; ++c) {
            const auto& v = *reinterpret_cast<const float(*)[32]>(values[c][t].data());
            int16_t expected[32] = {};
            expected_clipped += n == 32 ? synthesize_full(by_call, v, c, expected, path)
                                        : synthesize_half(by_call, v, c, expected, path);
            for (int j = 0; j < n; ++j) ASSERT_EQ(out[c][t][j], expected[j]) << n << " " << t;
          }
        EXPECT_EQ(clipped, expected_clipped);
      }
    }
}
