#!/usr/bin/env bash
# The main job on the built-in sample: make it, encode it with ostrel, decode the stream with
# palvo, and report sizes, frames, bitrate, the SNR after the codec delay and the time taken.
# Usage: tools/demo.sh [build dir] [output dir]; extra ostrel settings in DEMO_SETTINGS.
set -euo pipefail
build=${1:-build}
out=${2:-demo-out}
read -r -a settings <<<"${DEMO_SETTINGS:--l2 -Mj -B192}"

for program in make_sample ostrel palvo snr; do
  if [ ! -x "$build/$program" ]; then
    echo "demo: $build/$program is not built; run 'make' first" >&2
    exit 1
  fi
done
mkdir -p "$out"
sample=$out/sample.wav
decoded=$out/sample-decoded.wav

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
size() { stat -c %s "$1"; }
# Little-endian unsigned field of a file: path, offset, bytes.
field() { od -An -t "u$3" -j "$2" -N "$3" "$1" | tr -d ' '; }
# The value after "label" in a program's output.
value() { sed -n "s/^$2 *: *//p" "$1" | head -n 1; }

# Runs one step with its console output in $out/<name>.log; on failure shows it and stops.
step() {
  local name=$1
  shift
  if ! "$@" >"$out/$name.log" 2>"$out/$name.err"; then
    echo "demo: $name failed:" >&2
    cat "$out/$name.log" "$out/$name.err" >&2
    exit 1
  fi
}

start=$(now)
step sample "$build/make_sample" "$sample"
t_sample=$(now)
step encode "$build/ostrel" "$sample" "$out/sample.mp2" "${settings[@]}"
t_encode=$(now)
stream=$(value "$out/encode.log" "  output file")
step decode "$build/palvo" "$stream" "$decoded"
t_decode=$(now)
step snr "$build/snr" "$sample" "$decoded"
end=$(now)

channels=$(field "$sample" 22 2)
rate=$(field "$sample" 24 4)
sample_frames=$(($(field "$sample" 40 4) / (2 * channels)))
frames=$(value "$out/encode.log" "total frames")
specs=$(sed -n 's/^  music specs: //p' "$out/encode.log")
decoded_samples=$(value "$out/decode.log" "total samples")
duration=$(awk -v n="$sample_frames" -v r="$rate" 'BEGIN { printf "%.2f", n / r }')
# The stream's true bitrate: its bits over the duration of the frames it holds.
per_frame=$(awk -v s="$decoded_samples" -v f="$frames" 'BEGIN { print (f > 0 ? s / f : 0) }')
kbps=$(awk -v b="$(size "$stream")" -v f="$frames" -v p="$per_frame" -v r="$rate" \
  'BEGIN { printf "%.1f", (f > 0 ? 8 * b / (f * p / r) / 1000 : 0) }')

echo "ostrel and palvo demo, files in $out/"
printf '  sample  : %s, %d channels, %d Hz, %s s, %d bytes (%s s to make)\n' \
  "$sample" "$channels" "$rate" "$duration" "$(size "$sample")" "$(seconds "$start" "$t_sample")"
printf '  encoded : %s, %s\n' "$stream" "$specs"
printf '            %d frames, %d bytes, %s kbit/s, %s s (ostrel %s)\n' "$frames" \
  "$(size "$stream")" "$kbps" "$(seconds "$t_sample" "$t_encode")" "${settings[*]}"
printf '  decoded : %s, %d samples per channel, %d bytes, %s s\n' "$decoded" \
  "$decoded_samples" "$(size "$decoded")" "$(seconds "$t_encode" "$t_decode")"
printf '  quality : %s' "$(cat "$out/snr.log")"
printf '\n  total   : %s s\n' "$(seconds "$start" "$end")"
