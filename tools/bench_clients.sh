#!/usr/bin/env bash
# The library's clients against the program, on a generated 10 min stereo 44.1 kHz signal
# (Layer II, 192 kbit/s): wall-clock medians of RUNS rounds, each round running every
# measurement once in turn.
#   tools/bench_clients.sh BUILD            the ratios of BUILD
#   tools/bench_clients.sh OLD_BUILD BUILD  both builds in alternating rounds, and OLD / NEW
# Figures: Python decode() against palvo -R into /dev/null (palvo's time in-process: a whole
# run less a run on 1 s of the same signal, which leaves out starting the process); the peak
# memory decode() adds over the process before it, against the result's size; eight Python
# threads decoding the stream each against one (8 x time(1) / time(8)); ostreldec into a
# fakesink, plain bytes and parsed, against palvo -R (both less a run on the 1 s stream).
# The Python figures need BUILD/python-venv (make python-test), the GStreamer ones
# gst-launch-1.0; what is missing is left out. Settings: RUNS (default 9), SECONDS_OF_SIGNAL
# (default 600), GSTREAMER=0 to leave the GStreamer figures out.
set -euo pipefail
builds=()
for b in "$@"; do builds+=("$(cd "$b" && pwd)"); done
runs=${RUNS:-9}
seconds=${SECONDS_OF_SIGNAL:-600}
first=${builds[0]}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$first/make_sample" "$work/in.wav" "$seconds" 44100 2 >/dev/null
"$first/ostrel" "$work/in.wav" "$work/in.mp2" >/dev/null 2>&1
"$first/make_sample" "$work/short.wav" 1 44100 2 >/dev/null
"$first/ostrel" "$work/short.wav" "$work/short.mp2" >/dev/null 2>&1

cat >"$work/decode.py" <<'EOF'
import resource, sys, threading, time
import ostrel

def rss_kib():
    with open("/proc/self/status") as f:
        return next(int(l.split()[1]) for l in f if l.startswith("VmRSS"))

data = open(sys.argv[1], "rb").read()
threads = int(sys.argv[2])
before = rss_kib()
start = time.perf_counter()
if threads == 1:
    samples, _ = ostrel.decode(data)
    size = samples.nbytes
else:
    workers = [threading.Thread(target=ostrel.decode, args=(data,)) for _ in range(threads)]
    for w in workers: w.start()
    for w in workers: w.join()
    size = 0
elapsed = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(int(elapsed * 1e9), (peak - before) * 1024, size)
EOF

wall_ns() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $((end - start))
}
gst() {
  GST_PLUGIN_PATH="$1/plugins/gstreamer" GST_REGISTRY="$work/registry-$2.bin" \
    gst-launch-1.0 -q filesrc location="$3" $4 ! ostreldec ! fakesink
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
have_gst=$(command -v gst-launch-1.0 >/dev/null && [ "${GSTREAMER:-1}" != 0 ] && echo 1 || echo 0)

# One round for build number $1: "name value" lines.
round() {
  local b=${builds[$1]} i=$1 py=${builds[$1]}/python-venv/bin/python
  local palvo=$(($(wall_ns "$b/palvo" "$work/in.mp2" /dev/null -R) - $(wall_ns "$b/palvo" "$work/short.mp2" /dev/null -R)))
  echo "palvo $palvo"
  if [ -x "$py" ]; then
    read -r t peak size < <("$py" "$work/decode.py" "$work/in.mp2" 1)
    echo "python $t"
    echo "python/palvo $(awk -v a="$t" -v b="$palvo" 'BEGIN { print a / b }')"
    echo "peak/result $(awk -v a="$peak" -v b="$size" 'BEGIN { print a / b }')"
    read -r t8 _ _ < <("$py" "$work/decode.py" "$work/in.mp2" 8)
    echo "python8 $t8"
    echo "threads8 $(awk -v a="$t" -v b="$t8" 'BEGIN { print 8 * a / b }')"
  fi
  if [ "$have_gst" = 1 ]; then
    for kind in bytes parsed; do
      local parse=""
      [ "$kind" = parsed ] && parse="! mpegaudioparse"
      gst "$b" "$i" "$work/short.mp2" "$parse" >/dev/null 2>&1 # the registry, outside the time
      local g=$(($(wall_ns gst "$b" "$i" "$work/in.mp2" "$parse") - $(wall_ns gst "$b" "$i" "$work/short.mp2" "$parse")))
      echo "gst-$kind $g"
      echo "gst-$kind/palvo $(awk -v a="$g" -v b="$palvo" 'BEGIN { print a / b }')"
    done
  fi
}

for _ in $(seq "$runs"); do
  for i in "${!builds[@]}"; do round "$i" | sed "s/^/$i /"; done
done >"$work/rounds"

echo "clients: medians of $runs rounds, $seconds s of signal; load average $(cut -d' ' -f1-3 /proc/loadavg)"
for i in "${!builds[@]}"; do
  for figure in python/palvo peak/result threads8 gst-bytes/palvo gst-parsed/palvo; do
    values=$(awk -v i="$i" -v f="$figure" '$1 == i && $2 == f { print $3 }' "$work/rounds")
    [ -n "$values" ] && printf '%-8s %-18s %6.3f\n' "build$i" "$figure" "$(median <<<"$values")"
  done
done
if [ "${#builds[@]}" = 2 ]; then
  # Per round, OLD time / NEW time (8 threads: the whole run of eight decodes).
  for figure in python python8 gst-bytes gst-parsed; do
    values=$(awk -v f="$figure" '$2 == f { v[$1] = $3; if ($1 == 1) print v[0] / v[1] }' "$work/rounds")
    [ -n "$values" ] && printf '%-8s %-18s %6.3f\n' "old/new" "$figure" "$(median <<<"$values")"
  done
fi
