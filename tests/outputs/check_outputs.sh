#!/usr/bin/env bash
# Runs ostrel and palvo over one group of inputs and compares a hash of everything they produce
# (every output file, standard output, standard error, exit status) with the group's manifest:
# the outputs must stay identical byte for byte, whatever is done to the code for speed.
# Inputs are generated here, deterministically; the shared vectors and compliance streams are
# read from the shared folder beside the clone.
#   check_outputs.sh BUILD_DIR SHARED_DIR GROUP           compare (exit 77: inputs absent, or
#                                                         1 when CI is set: CI must have them)
#   check_outputs.sh BUILD_DIR SHARED_DIR GROUP --update  rewrite the group's manifest
# Groups: vectors, demo, encode-l1, encode-l2, damaged. OSTREL_CPU in the environment reaches
# both programs, so the same manifest checks every code path.
set -euo pipefail
build=$(cd "$1" && pwd)
shared=$(cd "$2" 2>/dev/null && pwd || echo "$2")
group=$3
update=${4:-}
manifest=$(cd "$(dirname "$0")" && pwd)/$group.sha256
ostrel=$build/ostrel palvo=$build/palvo make_sample=$build/make_sample
scramble=$build/tests/scramble

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir out log

# run ID PROGRAM ARGS...: the run's console and status go to log/ID.*; its output files are
# named out/ID.* by the caller.
run() {
  local id=$1 status=0
  shift
  "$@" >"log/$id.out" 2>"log/$id.err" </dev/null || status=$?
  echo "$status" >"log/$id.status"
  return 0
}
ok() { [ "$(cat "log/$1.status")" = 0 ]; }

# decode ID STREAM N: the stream through palvo, options chosen by N (WAVE, raw, half rate, both).
decode() {
  local id=$1 stream=$2
  case $(($3 % 4)) in
    0) run "$id" "$palvo" "$stream" "out/$id.wav" ;;
    1) run "$id" "$palvo" "$stream" "out/$id.raw" -R ;;
    2) run "$id" "$palvo" "$stream" "out/$id.wav" -H ;;
    3) run "$id" "$palvo" "$stream" "out/$id.raw" -R -H ;;
  esac
}
# decode_all ID STREAM: all four forms.
decode_all() {
  local n
  for n in 0 1 2 3; do decode "$1-d$n" "$2" "$n"; done
}
raw_of() { tail -c +45 "$1" >"$2"; }

L1_KBPS=(32 64 96 128 160 192 224 256 288 320 352 384 416 448)
L2_KBPS=(32 48 56 64 80 96 112 128 160 192 224 256 320 384)
FLAGS=("" "-E" "-C -O" "-D5 -E" "-Dc -O")

case $group in
  vectors)
    if [ ! -d "$shared/vectors" ] || [ ! -d "$shared/compliance/streams" ]; then
      echo "shared vectors or compliance streams absent in $shared"
      [ -z "${CI+set}" ] || exit 1
      exit 77
    fi
    cp "$shared"/vectors/*.wav .
    run e1 "$ostrel" tone_noise_44k_st.wav out/e1.mp2 -l2 -Ms -B192
    run e2 "$ostrel" tone_noise_44k_st.wav out/e2.mp2 -l2 -Mj -B128 -E
    run e3 "$ostrel" tone_noise_44k_st.wav out/e3.mpa -l1 -Mj -B192
    run e4 "$ostrel" sweep_48k_mono.wav out/e4.mp2 -l2 -B64 -Pa
    run e5 "$ostrel" chirp_32k_st.wav out/e5.mpa -l1 -Ms -B256 -Pa -E
    for stream in "$shared"/vectors/enc_*.mp? "$shared"/compliance/streams/*.mp?; do
      name=$(basename "$stream")
      cp "$stream" "$name"
      decode_all "${name%.*}" "$name"
    done
    ;;
  demo)
    # The sample and settings of tools/demo.sh.
    "$make_sample" sample.wav 3 44100 2 >/dev/null
    n=0
    for settings in "-l2 -Mj -B192" "-l2 -Ms -B128 -E" "-l2 -Md -B256 -Pa" "-l1 -Ms -B384 -E"; do
      read -r -a words <<<"$settings"
      run "demo$n" "$ostrel" sample.wav "out/demo$n.mp2" "${words[@]}"
      decode_all "demo$n" "out/demo$n.mp2"
      n=$((n + 1))
    done
    # Its low-rate run: the sample at 24 kHz.
    "$make_sample" sample24.wav 3 24000 2 >/dev/null
    run demo24 "$ostrel" sample24.wav out/demo24.mp2 -l2 -Ms -B128
    decode_all demo24 out/demo24.mp2
    ;;
  encode-l1 | encode-l2)
    layer=${group#encode-l}
    # Inputs with the options they need: WAVE of both channel counts at every rate, headerless
    # samples at each rate, and full-scale noise.
    "$make_sample" a44s.wav 3 44100 2 >/dev/null
    "$make_sample" a48m.wav 1.5 48000 1 >/dev/null
    "$make_sample" a32s.wav 1.5 32000 2 >/dev/null
    "$make_sample" a44m.wav 1 44100 1 >/dev/null
    "$make_sample" t.wav 1.5 48000 2 >/dev/null && raw_of t.wav r48s.pcm
    "$make_sample" t.wav 1.5 32000 1 >/dev/null && raw_of t.wav r32m.pcm
    "$scramble" pcm 7 100000 n44s.pcm
    inputs=("a44s.wav" "a48m.wav" "a32s.wav" "r48s.pcm -S48000" "r32m.pcm -S32000" "n44s.pcm"
            "a44m.wav")
    if [ "$layer" = 1 ]; then kbps=("${L1_KBPS[@]}") mid=192; else kbps=("${L2_KBPS[@]}") mid=128; fi
    i=0
    # Every bitrate with every mode, the input, model and flags rotating.
    for b in "${kbps[@]}"; do
      for mode in s j d m; do
        model=m
        [ $((i % 2)) = 1 ] && model=a
        read -r -a input <<<"${inputs[i % ${#inputs[@]}]}"
        read -r -a flags <<<"${FLAGS[i % ${#FLAGS[@]}]}"
        run "b$i" "$ostrel" "${input[@]}" "out/b$i.mp$layer" "-l$layer" "-M$mode" "-P$model" "-B$b" \
          "${flags[@]}"
        ok "b$i" && decode "b$i" "out/b$i.mp$layer" "$i"
        i=$((i + 1))
      done
    done
    # Every input with every mode and both models at one bitrate.
    for entry in "${inputs[@]}"; do
      read -r -a input <<<"$entry"
      for mode in s j d m; do
        for model in m a; do
          run "m$i" "$ostrel" "${input[@]}" "out/m$i.mp$layer" "-l$layer" "-M$mode" "-P$model" "-B$mid"
          ok "m$i" && decode "m$i" "out/m$i.mp$layer" "$i"
          i=$((i + 1))
        done
      done
    done
    # Inputs shorter than a frame, and the default output name.
    "$scramble" pcm 8 1 one.pcm
    "$scramble" pcm 9 1500 short.pcm
    run one "$ostrel" one.pcm out/one.mp$layer "-l$layer"
    run short "$ostrel" short.pcm out/short.mp$layer "-l$layer" -Mm -B64
    cp a44s.wav out/named.wav
    run named "$ostrel" out/named.wav "-l$layer"
    rm out/named.wav
    ;;
  damaged)
    "$make_sample" s.wav 1 44100 2 >/dev/null
    "$make_sample" m.wav 1 48000 1 >/dev/null
    run l2 "$ostrel" s.wav l2.mp2 -l2 -E
    run l2j "$ostrel" s.wav l2j.mp2 -l2 -Mj -B128
    run l1 "$ostrel" s.wav l1.mpa -l1 -E -B384
    run l1m "$ostrel" m.wav l1m.mpa -l1 -B128
    cat l1.mpa l2.mp2 l1m.mpa l2j.mp2 >mixed.mp2
    head -c 5000 l2.mp2 >cut.mp2
    head -c 417 l1.mpa >cut.mpa
    for stream in mixed.mp2 cut.mp2 cut.mpa; do decode_all "${stream%.*}" "$stream"; done
    n=0
    for stream in l2.mp2 l2j.mp2 l1.mpa l1m.mpa mixed.mp2; do
      for count in 1 10 100 1000; do
        for seed in 1 2 3; do
          "$scramble" damage "$n" "$count" "$stream" "x$n.bin"
          decode "x$n" "x$n.bin" "$n"
          n=$((n + 1))
        done
      done
    done
    for seed in 1 2 3; do
      "$scramble" noise "$seed" 20000 "noise$seed.bin"
      decode_all "noise$seed" "noise$seed.bin"
    done
    for seed in 1 2 3 4 5 6 7 8 9 10 11 12; do
      "$scramble" frames "$seed" 40000 "frames$seed.bin"
      decode "frames$seed" "frames$seed.bin" "$seed"
    done
    ;;
  *)
    echo "check_outputs: unknown group $group" >&2
    exit 2
    ;;
esac

sha256sum out/* log/* >hashes
if [ "$update" = --update ]; then
  cp hashes "$manifest"
  echo "$manifest: $(wc -l <hashes) hashes written"
  exit 0
fi
if ! diff "$manifest" hashes >diffs; then
  echo "outputs of group $group differ from $manifest (< recorded, > now):"
  cat diffs
  exit 1
fi
echo "group $group: $(wc -l <hashes) outputs identical to the record"
