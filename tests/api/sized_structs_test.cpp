// The structs a caller allocates travel with their size: a smaller one from an older header
// gets today's defaults for what it lacks, a larger one from a newer header has its unknown
// fields zeroed on the way out and refused on the way in unless zero, and nothing is ever
// written past the size given.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ostrel/decoder.h"
#include "ostrel/encoder.h"

namespace {

// The 1.0 structs, padded to their alignment as the compiler padded them.
constexpr size_t padded(size_t end, size_t align) { return (end + align - 1) / align * align; }
// Measured to the end of crc, the last field of 1.0, so the size stays put when fields are added
// behind it. Rounding works as in padded(41, 4) = 44 / 4 * 4 = 44.
constexpr size_t SETTINGS_1_0 =
    padded(offsetof(ostrel_settings, crc) + sizeof(int), alignof(ostrel_settings));
// The same for the frame info, whose 1.0 form ends with original.
constexpr size_t FRAME_INFO_1_0 =
    padded(offsetof(ostrel_frame_info, original) + sizeof(int), alignof(ostrel_frame_info));
constexpr size_t EXTRA = 16;  // a newer header's fields past today's
// Neither zero nor a likely default, so a stray write of either shows up as a change.
constexpr unsigned char FILL = 0xA5;

// Room for a struct of any size the tests pass, and guard bytes behind it.
struct Buffer {
  // The 512 bytes have to exceed the largest size passed, today's struct plus EXTRA, or no guard
  // bytes would be left to check.
  std::vector<unsigned char> bytes = std::vector<unsigned char>(512, FILL);
  template <typename T>
  T* as() {
    // A view of the bytes, not a copy: what the library writes through it is what zero() and
    // untouched_from() then look at.
    return reinterpret_cast<T*>(bytes.data());
  }
  bool untouched_from(size_t at) const {
    for (size_t i = at; i < bytes.size(); ++i)
      if (bytes[i] != FILL) return false;
    return true;
  }
  // Half-open range; it is true when from equals to, as happens for sizes up to today's, where
  // there is no tail to be zeroed.
  bool zero(size_t from, size_t to) const {
    for (size_t i = from; i < to; ++i)
      if (bytes[i] != 0) return false;
    return true;
  }
};

// Four frames of Layer II stereo, which decode into four frame infos.
std::vector<unsigned char> test_stream() {
  ostrel_settings s;
  ostrel_settings_init(&s);
  ostrel_encoder* e = nullptr;
  EXPECT_EQ(ostrel_encoder_create(&s, &e), OSTREL_OK);
  // Two channels of 4 * 1152 samples, interleaved. The encode calls below take the count per
  // channel, so they pass 4 * 1152 and not pcm.size().
  std::vector<int16_t> pcm(2 * 4 * 1152);
  // A sawtooth from -10000 to 9999 rather than silence, so that decoded frames have content to
  // compare: i = 541 gives 20017 % 20000 - 10000 = -9983.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
  std::vector<unsigned char> out(ostrel_encode_bound(e, 4 * 1152));
  size_t n = 0, last = 0;
  EXPECT_EQ(ostrel_encode(e, pcm.data(), 4 * 1152, out.data(), out.size(), &n), OSTREL_OK);
  // Finish writes behind the n bytes encode gave, into what is left of the one buffer sized by the
  // bound; the stream is both parts together.
  EXPECT_EQ(ostrel_encoder_finish(e, out.data() + n, out.size() - n, &last), OSTREL_OK);
  out.resize(n + last);
  ostrel_encoder_destroy(e);
  return out;
}

// The whole stream goes in before the first frame is asked for, and finish marks its end, so the
// caller can decode until OSTREL_END. The caller owns the decoder and destroys it.
ostrel_decoder* fed_decoder(const std::vector<unsigned char>& stream) {
  ostrel_decoder* d = nullptr;
  EXPECT_EQ(ostrel_decoder_create(0, &d), OSTREL_OK);
  EXPECT_EQ(ostrel_decoder_feed(d, stream.data(), stream.size()), OSTREL_OK);
  EXPECT_EQ(ostrel_decoder_finish(d), OSTREL_OK);
  return d;
}

TEST(SizedStructs, SettingsInitWritesExactlyTheSizeGiven) {
  ostrel_settings today;
  ostrel_settings_init(&today);
  for (size_t size : {SETTINGS_1_0, sizeof(ostrel_settings), sizeof(ostrel_settings) + EXTRA}) {
    SCOPED_TRACE(size);
    Buffer b;
    ostrel_settings_init_sized(b.as<ostrel_settings>(), size);
    // Only the part both sizes share is compared: the 1.0 fields for the small size, the whole of
    // today's struct for the two others. Past that, the larger size must hold zeros up to its own
    // end and FILL from there on.
    EXPECT_EQ(std::memcmp(b.bytes.data(), &today, std::min(size, sizeof today)), 0);
    EXPECT_TRUE(b.zero(std::min(size, sizeof today), size));
    EXPECT_TRUE(b.untouched_from(size));
  }
  Buffer small;
  // One byte less than the 1.0 struct is no known struct at all, and nothing is written, not even
  // the fields that would fit.
  ostrel_settings_init_sized(small.as<ostrel_settings>(), SETTINGS_1_0 - 1);
  EXPECT_TRUE(small.untouched_from(0));
  // Parentheses around a function's name keep a function-like macro of that name from expanding,
  // so this call reaches the function itself, which has no size to go by and must stop at the 1.0
  // one.
  Buffer old;
  (ostrel_settings_init)(old.as<ostrel_settings>());  // the 1.0 symbol
  EXPECT_EQ(std::memcmp(old.bytes.data(), &today, SETTINGS_1_0), 0);
  EXPECT_TRUE(old.untouched_from(SETTINGS_1_0));
}

TEST(SizedStructs, EncoderCreateReadsOnlyTheFieldsItKnows) {
  Buffer b;
  ostrel_settings_init_sized(b.as<ostrel_settings>(), sizeof(ostrel_settings) + EXTRA);
  b.as<ostrel_settings>()->bitrate_kbps = 128;
  const auto* s = b.as<ostrel_settings>();
  ostrel_encoder* e = nullptr;
  // A 1.0 struct: whatever lies past it is not read.
  EXPECT_EQ((ostrel_encoder_create)(s, &e), OSTREL_OK);
  ostrel_encoder_destroy(e);
  EXPECT_EQ(ostrel_encoder_create_sized(s, sizeof(ostrel_settings) + EXTRA, &e), OSTREL_OK);
  ostrel_encoder_destroy(e);
  // A field from a newer release asks for something this library cannot do.
  b.bytes[sizeof(ostrel_settings) + EXTRA - 1] = 1;
  // Any non-null value will do, as it is never dereferenced: it shows that a refused create sets
  // the pointer to null instead of leaving it as it was.
  e = reinterpret_cast<ostrel_encoder*>(&b);
  EXPECT_EQ(ostrel_encoder_create_sized(s, sizeof(ostrel_settings) + EXTRA, &e),
            OSTREL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(ostrel_encoder_create_sized(s, SETTINGS_1_0 - 1, &e), OSTREL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ostrel_encoder_create_sized(nullptr, sizeof(ostrel_settings), &e),
            OSTREL_ERROR_INVALID_ARGUMENT);
}

TEST(SizedStructs, DecodeFrameFillsExactlyTheSizeGiven) {
  const std::vector<unsigned char> stream = test_stream();
  // Two decoders over the same stream advance in step, one frame for each size, so the plain
  // call's info and samples serve as the expected values for the sized call.
  ostrel_decoder* reference = fed_decoder(stream);
  ostrel_decoder* sized = fed_decoder(stream);
  int16_t pcm[OSTREL_MAX_FRAME_SAMPLES], sized_pcm[OSTREL_MAX_FRAME_SAMPLES];
  // As many sizes as test_stream() has frames: with a fifth, the loop would meet OSTREL_END. The
  // small size comes back after the large one, as the size belongs to the call and not to the
  // decoder.
  const size_t sizes[] = {FRAME_INFO_1_0, sizeof(ostrel_frame_info) + EXTRA, FRAME_INFO_1_0,
                          sizeof(ostrel_frame_info)};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    ostrel_frame_info info;
    ASSERT_EQ(ostrel_decode_frame(reference, pcm, &info), OSTREL_OK);
    Buffer b;
    ASSERT_EQ(ostrel_decode_frame_sized(sized, sized_pcm, b.as<ostrel_frame_info>(), size),
              OSTREL_OK);
    EXPECT_EQ(std::memcmp(b.bytes.data(), &info, std::min(size, sizeof info)), 0);
    EXPECT_TRUE(b.zero(std::min(size, sizeof info), size));
    EXPECT_TRUE(b.untouched_from(size));
    // The size of the info has no bearing on the samples.
    EXPECT_EQ(std::memcmp(pcm, sized_pcm, sizeof pcm), 0);
  }
  Buffer old;
  // All four frames are taken, so both decoders stand at the end. Neither this call nor the one
  // with a size too small may touch the info, and the single look at the buffer after them covers
  // both.
  ASSERT_EQ((ostrel_decode_frame)(sized, sized_pcm, old.as<ostrel_frame_info>()), OSTREL_END);
  EXPECT_EQ(
      ostrel_decode_frame_sized(sized, sized_pcm, old.as<ostrel_frame_info>(), FRAME_INFO_1_0 - 1),
      OSTREL_ERROR_INVALID_ARGUMENT);
  EXPECT_TRUE(old.untouched_from(0));
  ostrel_decoder_destroy(reference);
  ostrel_decoder_destroy(sized);
}

TEST(SizedStructs, DecoderSettingsMatchTheHalfRateArgument) {
  const std::vector<unsigned char> stream = test_stream();
  for (int half_rate : {0, 1}) {
    SCOPED_TRACE(half_rate);
    Buffer b;
    // Init zeroes the EXTRA bytes too, and that is what lets create accept the larger size below.
    ostrel_decoder_settings_init_sized(b.as<ostrel_decoder_settings>(),
                                       sizeof(ostrel_decoder_settings) + EXTRA);
    EXPECT_EQ(b.as<ostrel_decoder_settings>()->half_rate, 0);
    EXPECT_EQ(b.as<ostrel_decoder_settings>()->threads, 1);
    EXPECT_TRUE(b.zero(sizeof(ostrel_decoder_settings), sizeof(ostrel_decoder_settings) + EXTRA));
    // Set after init, which would have put it back to 0.
    b.as<ostrel_decoder_settings>()->half_rate = half_rate;
    ostrel_decoder *with = nullptr, *plain = nullptr;
    ASSERT_EQ(ostrel_decoder_create_sized(b.as<ostrel_decoder_settings>(),
                                          sizeof(ostrel_decoder_settings) + EXTRA, &with),
              OSTREL_OK);
    ASSERT_EQ(ostrel_decoder_create(half_rate, &plain), OSTREL_OK);
    for (ostrel_decoder* d : {with, plain}) {
      ASSERT_EQ(ostrel_decoder_feed(d, stream.data(), stream.size()), OSTREL_OK);
      ASSERT_EQ(ostrel_decoder_finish(d), OSTREL_OK);
    }
    int16_t a[OSTREL_MAX_FRAME_SAMPLES], c[OSTREL_MAX_FRAME_SAMPLES];
    ostrel_frame_info ia, ic;
    int frames = 0;
    while (ostrel_decode_frame(with, a, &ia) == OSTREL_OK) {
      ASSERT_EQ(ostrel_decode_frame(plain, c, &ic), OSTREL_OK);
      // 1152 at full rate, 1152 >> 1 = 576 at half rate.
      EXPECT_EQ(ia.samples_per_channel, 1152 >> half_rate);
      EXPECT_EQ(std::memcmp(a, c, sizeof a), 0);
      ++frames;
    }
    // Without this count the loop would also pass if the first decode failed and nothing was
    // compared.
    EXPECT_EQ(frames, 4);
    ostrel_decoder_destroy(with);
    ostrel_decoder_destroy(plain);
  }
}

TEST(SizedStructs, DecoderSettingsRefusedAsTheyCome) {
  ostrel_decoder_settings s;
  ostrel_decoder_settings_init(&s);
  EXPECT_EQ(s.half_rate, 0);
  ostrel_decoder* d = nullptr;
  s.half_rate = 2;
  EXPECT_EQ(ostrel_decoder_create_with(&s, &d), OSTREL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ostrel_decoder_create_with(nullptr, &d), OSTREL_ERROR_INVALID_ARGUMENT);
  // A valid value again, so that the missing place for the decoder is the only thing wrong with
  // the next call, and the size of 0 with the one after.
  s.half_rate = 1;
  EXPECT_EQ(ostrel_decoder_create_with(&s, nullptr), OSTREL_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(ostrel_decoder_create_sized(&s, 0, &d), OSTREL_ERROR_INVALID_ARGUMENT);
  // Still null after each of the refused calls that were given its address.
  EXPECT_EQ(d, nullptr);
  Buffer newer;
  ostrel_decoder_settings_init_sized(newer.as<ostrel_decoder_settings>(), sizeof s + EXTRA);
  // The first byte past today's struct, standing for a newer field that is set.
  newer.bytes[sizeof s] = 1;
  EXPECT_EQ(ostrel_decoder_create_sized(newer.as<ostrel_decoder_settings>(), sizeof s + EXTRA, &d),
            OSTREL_ERROR_INVALID_ARGUMENT);
}

TEST(Version, NumberAndStringAgree) {
  EXPECT_EQ(ostrel_version(), static_cast<uint32_t>(OSTREL_VERSION_NUMBER));
  const uint32_t v = ostrel_version();
  // The number packs three parts, the last two of 8 bits each: 0x010203 reads as "1.2.3". Shifts
  // bind tighter than &, so v >> 8 & 255 is the middle part.
  const std::string text =
      std::to_string(v >> 16) + "." + std::to_string(v >> 8 & 255) + "." + std::to_string(v & 255);
  EXPECT_EQ(text, ostrel_version_string());
}

// A count whose frames cannot fit is refused before any frame is counted, let alone coded: a
// loop over them would run for hours.
TEST(EncodeRoom, AbsurdCountsAreRefusedAtOnce) {
  for (int layer : {1, 2}) {
    SCOPED_TRACE(layer);
    ostrel_settings s;
    ostrel_settings_init(&s);
    s.layer = layer;
    s.bitrate_kbps = layer == 1 ? 448 : 384;
    ostrel_encoder* e = nullptr;
    ASSERT_EQ(ostrel_encoder_create(&s, &e), OSTREL_OK);
    // Two values only, far fewer than the counts claim, so encode has to refuse before it reads
    // any samples.
    int16_t pcm[2] = {0, 0};
    unsigned char out[1 << 16];
    // Not zero, so the check after the loop shows that a refused call sets it to 0.
    size_t n = 7;
    for (size_t count : {SIZE_MAX / 4, SIZE_MAX / 8, size_t{1} << 40})
      EXPECT_EQ(ostrel_encode(e, pcm, count, out, sizeof out, &n), OSTREL_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(n, 0u);
    // A stereo pair of 16-bit samples takes 4 bytes, so SIZE_MAX / 4 is the largest count whose
    // byte size fits a size_t. One more makes 2^62 * 4 = 2^64 with 64-bit sizes, which wraps to 0,
    // and the answer is a different code: the argument is invalid, whatever the room.
    EXPECT_EQ(ostrel_encode(e, pcm, SIZE_MAX / 4 + 1, out, sizeof out, &n),
              OSTREL_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(ostrel_encoder_frames(e), 0u);
    // Still whole: a frame of samples encodes as on a fresh encoder.
    std::vector<int16_t> frame(2 * static_cast<size_t>(ostrel_samples_per_frame(e)));
    // The vector holds two channels, so half its size is the count per channel: 384 in Layer I,
    // 1152 in Layer II.
    EXPECT_EQ(ostrel_encode(e, frame.data(), frame.size() / 2, out, sizeof out, &n), OSTREL_OK);
    EXPECT_EQ(ostrel_encoder_frames(e), 1u);
    ostrel_encoder_destroy(e);
  }
}

}  // namespace
