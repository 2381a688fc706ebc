#!/usr/bin/env bash
# Wall-clock speed-up of the worker threads (-T) on a generated 10 min stereo 44.1 kHz signal:
# for each n, RUNS pairs of -T1 and -Tn runs in turn, and the median of their time ratios.
#   tools/bench_threads.sh BUILD
# Settings: THREADS (default "2 4 8" and the machine's processors), RUNS (default 5),
# SECONDS_OF_SIGNAL (default 600), PROGRAMS (default "ostrel palvo"), ENCODE (ostrel options),
# DECODE_OUTPUT (palvo's output: a file by default, /dev/null for the decoding alone), PIN
# (processors for taskset, e.g. 0-7: every run on those alone).
# Every -Tn output is compared with -T1's; a difference fails the run.
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${RUNS:-5}
seconds=${SECONDS_OF_SIGNAL:-600}
threads=${THREADS:-"2 4 8 $(nproc)"}
read -r -a encode <<<"${ENCODE:-}"
pin=()
[ -n "${PIN:-}" ] && pin=(taskset -c "$PIN")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/make_sample" "$work/in.wav" "$seconds" 44100 2 >/dev/null
"$build/ostrel" "$work/in.wav" "$work/in.mp2" "${encode[@]}" >/dev/null 2>&1

# wall_ns PROGRAM N OUTPUT: one whole run's wall-clock time in nanoseconds.
wall_ns() {
  local start end
  start=$(date +%s%N)
  if [ "$1" = ostrel ]; then
    "${pin[@]}" "$build/ostrel" "$work/in.wav" "$3" "${encode[@]}" "-T$2" >/dev/null 2>&1
  else
    "${pin[@]}" "$build/palvo" "$work/in.mp2" "${DECODE_OUTPUT:-$3}" "-T$2" >/dev/null 2>&1
  fi
  end=$(date +%s%N)
  echo $((end - start))
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

echo "threads: wall-clock T1 / Tn, median of $runs pairs, $seconds s of signal${PIN:+, on processors $PIN}; load average $(cut -d' ' -f1-3 /proc/loadavg)"
for program in ${PROGRAMS:-ostrel palvo}; do
  for n in $threads; do
    for _ in $(seq "$runs"); do
      t1=$(wall_ns "$program" 1 "$work/one.out")
      tn=$(wall_ns "$program" "$n" "$work/many.out")
      [ -n "${DECODE_OUTPUT:-}" ] && [ "$program" = palvo ] ||
        cmp -s "$work/one.out" "$work/many.out" || { echo "$program -T$n: output differs" >&2; exit 1; }
      echo "$t1 $tn"
    done | awk '{ print $1 / $2, $1, $2 }' >"$work/pairs"
    ratio=$(cut -d' ' -f1 "$work/pairs" | median)
    t1=$(cut -d' ' -f2 "$work/pairs" | median)
    tn=$(cut -d' ' -f3 "$work/pairs" | median)
    awk -v p="$program" -v n="$n" -v r="$ratio" -v a="$t1" -v b="$tn" \
      'BEGIN { printf "%-7s -T%-3d %5.2fx   (-T1 %6.2f s, -T%d %6.2f s)\n", p, n, r, a / 1e9, n, b / 1e9 }'
  done
done
