#!/usr/bin/env bash
# Whole-program speed (processor time) on a generated 60 s stereo 44.1 kHz signal.
#   tools/bench.sh BUILD            µs per frame and × real time of ostrel (encoding the signal)
#                                   and palvo (decoding ostrel's stream), median of RUNS runs
#   tools/bench.sh BUILD_A BUILD_B  the same runs of two builds, alternating A, B, A, B...;
#                                   prints the median ratio time(A) / time(B) per program
# Settings: ENCODE (ostrel options, default none: Layer II, stereo, 192 kbit/s, model 1),
# DECODE (palvo options, default none: WAVE), DECODE_TO (palvo's output file, default one in the
# work folder; /dev/null for the decoding alone), RUNS (default 9), SECONDS_OF_SIGNAL (default
# 60), PROGRAMS (default "ostrel palvo").
# OSTREL_CPU in the environment reaches every run (OSTREL_CPU=baseline: the baseline path).
set -euo pipefail
a=$(cd "$1" && pwd)
b=${2:+$(cd "$2" && pwd)}
runs=${RUNS:-9}
seconds=${SECONDS_OF_SIGNAL:-60}
read -r -a encode <<<"${ENCODE:-}"
read -r -a decode <<<"${DECODE:-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$a/make_sample" "$work/in.wav" "$seconds" 44100 2 >/dev/null
"$a/ostrel" "$work/in.wav" "$work/in.mp2" "${encode[@]}" >/dev/null 2>&1
frames=$(( $(stat -c %s "$work/in.wav") / 4 / 1152 ))

# time_ns BUILD PROGRAM: processor time (user + system) of one whole run, in nanoseconds; on a
# shared machine it moves less than the wall-clock time.
time_ns() {
  local TIMEFORMAT='%3U %3S' times
  if [ "$2" = ostrel ]; then
    times=$({ time "$1/ostrel" "$work/in.wav" "$work/out.mp2" "${encode[@]}" >/dev/null 2>&1; } 2>&1)
  else
    times=$({ time "$1/palvo" "$work/in.mp2" "${DECODE_TO:-$work/out.pcm}" "${decode[@]}" >/dev/null 2>&1; } 2>&1)
  fi
  awk '{ printf "%d\n", ($1 + $2) * 1e9 }' <<<"$times"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

for program in ${PROGRAMS:-ostrel palvo}; do
  if [ -z "$b" ]; then
    for _ in $(seq "$runs"); do time_ns "$a" "$program"; done | median |
      awk -v p="$program" -v f="$frames" -v s="$seconds" \
        '{ printf "%-7s %8.1f µs per frame %8.1f x real time\n", p, $1 / 1000 / f, s * 1e9 / $1 }'
  else
    for _ in $(seq "$runs"); do
      ta=$(time_ns "$a" "$program")
      tb=$(time_ns "$b" "$program")
      echo "$ta $tb"
    done | awk '{ print $1 / $2, $1, $2 }' >"$work/pairs"
    ratio=$(cut -d' ' -f1 "$work/pairs" | median)
    ta=$(cut -d' ' -f2 "$work/pairs" | median)
    tb=$(cut -d' ' -f3 "$work/pairs" | median)
    awk -v p="$program" -v r="$ratio" -v a="$ta" -v b="$tb" -v f="$frames" -v n="$runs" \
      'BEGIN { printf "%-7s A %8.1f µs/frame  B %8.1f µs/frame  median ratio A/B %.3f (%d pairs)\n", p, a / 1000 / f, b / 1000 / f, r, n }'
  fi
done
