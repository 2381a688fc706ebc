#!/usr/bin/env bash
# The main job on the built-in sample: make a few seconds of tones, noise and a sweep, encode
# them with ostrel, decode every stream with palvo, and report sizes, frames, bitrate, the SNR
# of the decoded signal against the original after the codec delay, and the time taken.
# Usage: tools/demo.sh [build dir] [output dir]
set -euo pipefail
build=${1:-build}
out=${2:-demo-out}

# The encodings shown: name of the stream, the sample's rate, then the ostrel settings. 24 kHz
# is a low sampling rate (MPEG-2 LSF frames), as DAB's half-rate services use.
runs=(
  "sample.mp2 44100 -l2 -Mj -B192"
  "sample-e.mp2 44100 -l2 -Ms -B128 -E"
  "sample-pa.mp2 44100 -l2 -Md -B256 -Pa"
  "sample.mpa 44100 -l1 -Ms -B384 -E"
  "sample-24k.mp2 24000 -l2 -Ms -B128"
)

missing=()
for program in make_sample ostrel palvo snr; do
  [ -x "$build/$program" ] || missing+=("$program")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "demo: not built in $build: ${missing[*]} (run 'make' first)" >&2
  exit 1
fi
mkdir -p "$out"

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
size() { stat -c %s "$1"; }
# The text after "label :" in a program's console log.
value() { sed -n "s/^$2 *: *//p" "$1" | head -n 1; }

# Runs one program with its console output in $out/<log>.log; on failure shows it and stops.
step() {
  local log=$1
  shift
  if ! "$@" >"$out/$log.log" 2>"$out/$log.err"; then
    echo "demo: '$*' failed:" >&2
    cat "$out/$log.log" "$out/$log.err" >&2
    exit 1
  fi
}

start=$(now)
seconds_long=3 channels=2
# The sample at each rate the runs use: sample.wav at 44.1 kHz, sample-<rate>.wav at the others.
sample_of() { [ "$1" = 44100 ] && echo "$out/sample.wav" || echo "$out/sample-$1.wav"; }
for rate in $(printf '%s\n' "${runs[@]}" | awk '{ print $2 }' | sort -u -r); do
  sample=$(sample_of "$rate")
  step "sample-$rate" "$build/make_sample" "$sample" "$seconds_long" "$rate" "$channels"
  printf 'Sample: %s, %s s of tones, noise and a sweep, %d Hz, %d channels, %d bytes\n' \
    "$sample" "$seconds_long" "$rate" "$channels" "$(size "$sample")"
done
echo

printf '%-14s %-22s %6s %7s %7s %8s %6s %8s %7s %7s\n' stream "ostrel settings" frames bytes \
  kbit/s decoded delay "SNR, dB" encode decode
for run in "${runs[@]}"; do
  read -r -a words <<<"$run"
  name=${words[0]}
  rate=${words[1]}
  sample=$(sample_of "$rate")
  settings=("${words[@]:2}")
  stream=$out/$name
  decoded=$out/${name%.*}-${name##*.}.wav
  t0=$(now)
  step "$name.encode" "$build/ostrel" "$sample" "$stream" "${settings[@]}"
  t1=$(now)
  step "$name.decode" "$build/palvo" "$stream" "$decoded"
  t2=$(now)
  step "$name.snr" "$build/snr" "$sample" "$decoded"
  frames=$(value "$out/$name.encode.log" "total frames")
  decoded_frames=$(value "$out/$name.decode.log" "total frames")
  samples=$(value "$out/$name.decode.log" "total samples")
  if [ "$frames" != "$decoded_frames" ]; then
    echo "demo: ostrel wrote $frames frames of $name but palvo found $decoded_frames" >&2
    exit 1
  fi
  # The stream's own bitrate: its bits over the time its frames last.
  kbps=$(awk -v b="$(size "$stream")" -v s="$samples" -v r="$rate" \
    'BEGIN { printf "%.1f", (s > 0 ? 8 * b * r / s / 1000 : 0) }')
  read -r _ snr _ _ _ delay _ <"$out/$name.snr.log"
  printf '%-14s %-22s %6d %7d %7s %8d %6s %8s %6ss %6ss\n' "$name" "${settings[*]}" "$frames" \
    "$(size "$stream")" "$kbps" "$(size "$decoded")" "$delay" "$snr" "$(seconds "$t0" "$t1")" \
    "$(seconds "$t1" "$t2")"
done

echo
echo "bytes: the stream; decoded: the WAVE file palvo wrote; delay (samples) and SNR: the decoded"
echo "signal against the sample at their best alignment. The SNR counts every change, heard or not:"
echo "a plain 1 kHz tone comes back at 58 to 84 dB with the 44.1 kHz settings (50 dB at 24 kHz);"
echo "the sample's noise and sweep, whose quantization noise the psychoacoustic model leaves under"
echo "the masking, bring it lower."
echo "Total time $(seconds "$start" "$(now)") s; the files and console logs are in $out/."
