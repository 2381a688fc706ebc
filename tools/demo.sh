#!/usr/bin/env bash
# The main job on a built-in sample: generate a few seconds of tones, noise and a sweep, encode
# them as Layer II and Layer I, and decode the Layer II stream again when palvo is built.
set -euo pipefail
build=${1:-build}
out="$build/demo"
mkdir -p "$out"

for program in make_sample ostrel; do
  if [ ! -x "$build/$program" ]; then
    echo "demo: $build/$program is not built" >&2
    exit 1
  fi
done

echo "== Sample: 3 s of tones, noise and a sweep, 44.1 kHz stereo"
"$build/make_sample" "$out/sample.wav" 3 44100 2

encode() {
  local name=$1
  shift
  echo
  echo "== ostrel $out/sample.wav $out/$name $*"
  # The progress counter goes to standard error; keep the console readable.
  "$build/ostrel" "$out/sample.wav" "$out/$name" "$@" 2>/dev/null
  echo "   wrote $out/$name: $(wc -c <"$out/$name") bytes"
}

encode sample.mp2 -l2 -Mj -B192
encode sample.mpa -l1 -Ms -B384 -E

if [ -x "$build/palvo" ]; then
  echo
  echo "== palvo $out/sample.mp2 $out/sample_decoded.wav"
  "$build/palvo" "$out/sample.mp2" "$out/sample_decoded.wav" 2>/dev/null
  if [ -x "$build/snr" ]; then
    "$build/snr" "$out/sample.wav" "$out/sample_decoded.wav"
  fi
fi
echo
echo "Demo files are in $out."
