#!/usr/bin/env bash
# Writes seed corpora for the fuzzers: small WAVE files, and ostrel streams of every layer and
# mode with and without CRC. Usage: make_seeds.sh OSTREL OUTDIR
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

n=0
for layer in 1 2; do
  for mode in s j d m; do
    for crc in "" -E; do
      input=$work/noise_st.wav
      [ "$mode" = m ] && input=$work/noise_mono48.wav
      bitrate=128
      [ "$layer" = 1 ] && bitrate=192
      [ "$mode" = m ] && bitrate=64
      "$ostrel" "$input" "$work/s.mp2" "-l$layer" "-M$mode" "-B$bitrate" $crc >/dev/null 2>&1
      # Byte 0 selects the decoder's output form; vary it across seeds.
      { printf "\\$(printf %03o $((n & 3)))"; cat "$work/s.mp2"; } > "$out/decoder/l${layer}_${mode}${crc}.bin"
      n=$((n + 1))
    done
  done
done

# Encoder seeds: two setting bytes, then the input file.
i=0
for wav in "$work"/*.wav; do
  for a in 0 1 2 7 8 65 200; do
    { printf "\\$(printf %03o $a)\\$(printf %03o $((i * 37 & 255)))"; cat "$wav"; } > "$out/encoder/seed_${i}_$a.bin"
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
