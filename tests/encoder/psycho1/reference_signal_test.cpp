// Model 1 on the shared tone-and-noise signal, with scale factors out of the way so that the
// SMR is the spectrum's subband level against the masking threshold. The pinned values come
// from this implementation and hold every bit of the spectrum, masker and threshold steps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "encoder/psycho1/psycho_model1.h"
#include "simd/cpu_path.h"
#include "test_support.h"

using namespace encoder;

// The path a coder created now takes (the processor's, unless OSTREL_CPU says baseline).
const simd::CpuPath PATH = simd::detect_cpu_path();

namespace {

// Interleaved stereo samples of a canonical 44-byte-header WAVE file.
std::vector<int16_t> stereo_samples(const std::string& path) {
  // The header is skipped unread, so the data must be 16-bit stereo starting at byte 44. A shorter
  // file breaks the unsigned subtraction.
  const std::string bytes = testing_support::read_file(path);
  std::vector<int16_t> samples((bytes.size() - 44) / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

// One expected SMR, for a frame counted from 0, a channel and a subband. The literals carry up to
// 17 significant digits, enough to give back the same double.
struct Pin {
  int frame, ch, sb;
  double smr;
};

// Runs `frames` frames; layer 1 rows start 64 samples before the frame, as the input delivers.
void check(int layer, int bitrate_index, int mode, int frames, const std::vector<Pin>& pins) {
  const std::string path = testing_support::shared_path("vectors/tone_noise_44k_st.wav");
  REQUIRE_SHARED(path);
  const std::vector<int16_t> samples = stereo_samples(path);
  format::FrameHeader header;
  header.layer = layer;
  header.bitrate_index = bitrate_index;
  header.mode = mode;
  // params keeps a pointer to header, so header must be filled before derive_frame_params and
  // outlive params. Fields not set above keep FrameHeader's defaults.
  format::CodingParams params;
  params.frame_header = &header;
  format::derive_frame_params(params);
  // One state serves the whole run, so a pin at frame 10 is reached with frames 0 to 9 already
  // passed through it. Starting later would change what the model has seen.
  auto state = std::make_unique<Model1State>();
  static PcmFrame pcm;
  ScaleMax scale_max = {};
  Smr smr = {};
  const int step = layer == 2 ? 1152 : 384;
  const int delay = layer == 2 ? 0 : 64;
  for (int f = 0; f < frames; ++f) {
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < step; ++i) {
        // In Layer I's frame 0, i = 63 gives t = -1, which becomes silence, and i = 64 gives the
        // file's first sample. Frame 1 begins at t = 320, right after frame 0's last t of 319, so
        // the delay leaves no gap. The 18 Layer II frames reach t = 20735, so the file has to hold
        // 20736 samples per channel.
        const long t = static_cast<long>(f) * step + i - delay;
        pcm[ch][i] = t >= 0 ? samples[2 * t + ch] : 0;
      }
    if (layer == 2)
      psycho_model1_l2(*state, pcm, scale_max, smr, params, PATH);
    else
      psycho_model1_l1(*state, pcm, scale_max, smr, params, PATH);
    // A pin is compared right after its own frame, since the next one writes to the same smr. A
    // pin at or past `frames` would be skipped silently, so `frames` is the last pinned frame plus
    // one: 17 + 1 and 49 + 1.
    for (const Pin& p : pins)
      if (p.frame == f) {
        // Exact equality, on whichever path PATH holds, so the paths must agree to the last bit
        // too.
        EXPECT_EQ(smr[p.ch][p.sb], p.smr) << "frame " << f << " ch " << p.ch << " sb " << p.sb;
      }
  }
}

TEST(Model1Reference, LayerTwoStereo192) {
  check(2, 10, 0, 18,
        {
            {3, 0, 0, 65.139417506336656},   {3, 0, 1, -4.9775630173226642},
            {3, 0, 5, 21.542711412186961},   {3, 0, 12, -35.033503993998806},
            {3, 0, 20, -51.833033656083046}, {3, 0, 29, -95.466342760792173},
            {3, 1, 0, 61.234841605258318},   {3, 1, 1, 38.593609578170124},
            {3, 1, 5, 21.542699371198445},   {3, 1, 12, -27.670364657305935},
            {3, 1, 20, -50.3287833684576},   {3, 1, 29, -96.11522085168906},
            {10, 0, 0, 65.15029204819534},   {10, 0, 1, -4.9089768842248631},
            {10, 0, 5, 21.542714507843456},  {10, 0, 12, -35.042612611556805},
            {10, 0, 20, -53.09273619505619}, {10, 0, 29, -95.245406417248546},
            {10, 1, 0, 61.221937578604567},  {10, 1, 1, 38.648528516671803},
            {10, 1, 5, 21.542703436971017},  {10, 1, 12, -28.814143198157034},
            {10, 1, 20, -50.06261361927951}, {10, 1, 29, -96.159987497843829},
            {17, 0, 0, 39.865761885599618},  {17, 0, 1, 22.031852992952579},
            {17, 0, 5, 18.564657501155395},  {17, 0, 12, 6.2830268947369632},
            {17, 0, 20, 6.4483488793167396}, {17, 0, 29, -16.947577516655805},
            {17, 1, 0, 35.579454033174237},  {17, 1, 1, 31.603665886201242},
            {17, 1, 5, 17.276579958907874},  {17, 1, 12, 6.2834588617265297},
            {17, 1, 20, 6.4482520095557092}, {17, 1, 29, -16.947702915483092},
        });
}

// Layer I's index 6 is the same 192 kbit/s as Layer II's index 10. Frame 30 starts at sample 30 *
// 384 - 64 = 11456, close to Layer II's frame 10 at 11520, so both tests pin nearly the same
// stretch of signal.
TEST(Model1Reference, LayerOneJoint192) {
  check(1, 6, 1, 50,
        {
            {10, 0, 0, 68.863462311814757},   {10, 0, 1, 3.3712386260906442},
            {10, 0, 5, 21.528285966007751},   {10, 0, 12, -36.061205107323289},
            {10, 0, 20, -51.136490981962133}, {10, 0, 31, -99.024504760518226},
            {10, 1, 0, 62.694867570561129},   {10, 1, 1, 39.934527850725786},
            {10, 1, 5, 21.528274671962357},   {10, 1, 12, -27.080484604537055},
            {10, 1, 20, -51.317776510600268}, {10, 1, 31, -95.025406865595812},
            {30, 0, 0, 68.837745892454407},   {30, 0, 1, 3.5073092347457191},
            {30, 0, 5, 21.528288893167435},   {30, 0, 12, -36.053234479925791},
            {30, 0, 20, -50.705697506649869}, {30, 0, 31, -99.676164759364269},
            {30, 1, 0, 62.665578686041194},   {30, 1, 1, 39.93510194480028},
            {30, 1, 5, 21.528272729226288},   {30, 1, 12, -27.123371755061942},
            {30, 1, 20, -51.20115975674797},  {30, 1, 31, -95.869017362090602},
            {49, 0, 0, 39.932351363871348},   {49, 0, 1, 27.385813486468951},
            {49, 0, 5, 21.388003894007426},   {49, 0, 12, 42.84021243038503},
            {49, 0, 20, 28.92749356980644},   {49, 0, 31, -13.190666372368895},
            {49, 1, 0, 35.245321405762368},   {49, 1, 1, 40.429843846731501},
            {49, 1, 5, 20.941677229535571},   {49, 1, 12, 44.753326968845833},
            {49, 1, 20, 28.931077924377956},  {49, 1, 31, -13.190443997021994},
        });
}

}  // namespace
