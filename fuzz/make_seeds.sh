#!/usr/bin/env bash
# Writes seed corpora for the fuzzers: small WAVE files; ostrel streams of one to a few frames
# of every layer and mode with and without CRC, at every rate and allocation table; low-rate
# streams; tagged and damaged streams; calls of the encoder API. Usage: make_seeds.sh OSTREL OUTDIR
set -euo pipefail
ostrel=$1
out=$2
mkdir -p "$out/decoder" "$out/encoder"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

le16() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }

# make_wave FILE CHANNELS RATE BYTES SOURCE
make_wave() {
  local file=$1 channels=$2 rate=$3 bytes=$4 source=$5
  {
    printf RIFF; le32 $((36 + bytes)); printf 'WAVEfmt '; le32 16; le16 1; le16 "$channels"
    le32 "$rate"; le32 $((rate * channels * 2)); le16 $((channels * 2)); le16 16
    printf data; le32 "$bytes"
    head -c "$bytes" "$source"
  } > "$file"
}

make_wave "$work/noise_st.wav" 2 44100 6000 /dev/urandom
make_wave "$work/noise_mono48.wav" 1 48000 3000 /dev/urandom
make_wave "$work/silence_st32.wav" 2 32000 4000 /dev/zero
make_wave "$work/noise_st22.wav" 2 22050 6000 /dev/urandom
make_wave "$work/noise_mono16.wav" 1 16000 3000 /dev/urandom
# One Layer II frame's worth (three of Layer I) of headerless stereo and mono samples, which
# ostrel takes at the -S rate, for the decoder's seeds.
head -c 4608 /dev/urandom >"$work/frame_st.raw"
head -c 2304 /dev/urandom >"$work/frame_mono.raw"

# Decoder seeds are a few hundred bytes each, one to a few frames, so that the search spends its
# time on frames rather than on long streams. Byte 0 selects the output form.
seed() { { printf "\\$(printf %03o $(($2 & 3)))"; cat; } >"$out/decoder/$1.bin"; }
rates=(44100 48000 32000)
# Per layer and channel count, bitrates that between them select every Layer II allocation table.
l1_mono=(32 96 224) l1_st=(64 192 448) l2_mono=(32 56 192) l2_st=(64 112 384)
n=0
for layer in 1 2; do
  for mode in s j d m; do
    for crc in "" -E; do
      input=$work/frame_st.raw list=l${layer}_st
      [ "$mode" = m ] && input=$work/frame_mono.raw list=l${layer}_mono
      eval "bitrate=\${$list[$((n % 3))]}"
      rate=${rates[$(((n / 2) % 3))]}
      "$ostrel" "$input" "$work/s.mp2" "-l$layer" "-M$mode" "-B$bitrate" "-S$rate" $crc >/dev/null 2>&1
      seed "l${layer}_${mode}${crc}_${bitrate}k_${rate}" "$n" <"$work/s.mp2"
      n=$((n + 1))
    done
  done
done

# The shapes palvo meets in files from elsewhere: ID3 tags, damage, junk between frames.
"$ostrel" "$work/frame_st.raw" "$work/f.mp2" -l2 -B64 -E >/dev/null 2>&1
frame=$work/f.mp2
# picture N: N bytes of a tag body holding a cover picture.
picture() { printf 'APIC\x89PNG'; head -c $(($1 - 8)) /dev/urandom; }
{ printf 'ID3\x04\x00\x00\x00\x00\x02\x2c'; picture 300; cat "$frame"; } | seed tag_v2 0
{ printf 'ID3\x04\x00\x10\x00\x00\x00\x40'; picture 64; printf '3DI\x04\x00\x10\x00\x00\x00\x40'
  cat "$frame"; } | seed tag_v2_footer 1
{ printf 'ID3\x03\x00\x00\x00\x00\x00\x20'; picture 32; printf 'ID3\x04\x00\x00\x00\x00\x00\x10'
  picture 16; cat "$frame"; } | seed tag_two_v2 2
{ cat "$frame"; printf TAG; head -c 125 /dev/zero | tr '\0' '\377'; } | seed tag_v1_ff 3
{ printf 'ID3\x04\x00\x00\x00\x01\x00\x00'; cat "$frame"; } | seed tag_past_end 0
head -c 100 "$frame" | seed cut_frame 1
{ head -c 4 "$frame"; printf '\x5a'; tail -c +6 "$frame"; } | seed bad_crc 2
{ head -c 37 /dev/urandom; cat "$frame"; head -c 11 /dev/urandom; cat "$frame"; } | seed junk_between 3

# MPEG-2 low sampling rates: the first frames of the shared low-rate streams, when they are
# there (16, 22.05 and 24 kHz, mono and stereo, the low-rate bitrates and allocation table).
lsf=$(dirname "$0")/../../shared/vectors/lsf
if [ -d "$lsf" ]; then
  k=0
  for stream in "$lsf"/*.mp2; do
    head -c 400 "$stream" | seed "lsf_$(basename "$stream" .mp2)" "$k"
    k=$((k + 1))
  done
fi

# Encoder seeds: two setting bytes, then the input file.
i=0
for wav in "$work"/*.wav; do
  for a in 0 1 2 7 8 65 200; do
    { printf "\\$(printf %03o $a)\\$(printf %03o $((i * 37 & 255)))"; cat "$wav"; } > "$out/encoder/seed_${i}_$a.bin"
    # The same with the low rates' bit set in the second byte.
    { printf "\\$(printf %03o $a)\\$(printf %03o $((i * 37 & 255 | 64)))"; cat "$wav"; } > "$out/encoder/seed_${i}_${a}_low.bin"
  done
  i=$((i + 1))
done

# Decoder API seeds: the decoder seeds cut into pieces of 200 bytes, each after its length byte.
mkdir -p "$out/decoder_api"
for seed in "$out"/decoder/*.bin; do
  rm -f "$work"/piece.*
  tail -c +2 "$seed" | split -b 200 - "$work/piece."
  {
    head -c 1 "$seed"
    for piece in "$work"/piece.*; do
      printf "\\$(printf %03o "$(stat -c %s "$piece")")"
      cat "$piece"
    done
  } > "$out/decoder_api/$(basename "$seed")"
done

# Encoder API seeds: ten setting bytes and the creation byte (0 picks the first valid value;
# bitrate byte 5 is 96 kbit/s, 3 is 64), then calls: 0 how low high room encodes low + 256 high
# samples per channel into the bound's room, 5 room finishes.
mkdir -p "$out/encoder_api"
api_seed() { printf "$2" >"$out/encoder_api/$1.bin"; head -c 600 /dev/urandom >>"$out/encoder_api/$1.bin"; }
api_seed l2_stereo '\0\0\0\0\0\5\0\0\0\0\0\0\0\200\4\0\0\0\1\0\2\0\0\0\0\0\5\0'
api_seed l1_mono_model2 '\1\3\0\1\1\3\1\1\0\1\0\0\0\177\1\0\0\0\200\1\1\0\0\100\2\0\5\0'
api_seed small_room '\0\1\0\0\2\5\2\0\1\0\0\0\0\200\4\2\0\0\200\4\1\0\0\200\4\0\5\2'
