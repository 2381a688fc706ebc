# Sourced by the gst-launch-1.0 tests: their arguments, a scratch folder and the helpers.
#   <script> <build dir> <source dir> <shared dir> [sanitizer runtime to preload]
set -euo pipefail
build=$1 source=$2 shared=$3 preload=${4:-}
if ! command -v gst-launch-1.0 >/dev/null; then
  echo "gst-launch-1.0 is missing (gstreamer1.0-tools)"
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi
ostrel=$build/ostrel palvo=$build/palvo snr=$build/snr make_sample=$build/make_sample
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# A registry of the run's own: tests running at once never share one being written.
export GST_REGISTRY_1_0=$work/registry.bin
# GLib keeps what it allocated for the whole process; only the plugin's own leaks count.
if [ -n "$preload" ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
fi

launch() {  # gst-launch-1.0 with its arguments, quietly, for two minutes at most
  timeout 120 env LD_PRELOAD="$preload" gst-launch-1.0 -q "$@"
}

# As launch, for a pipeline that must fail: gst-launch-1.0 itself now and then stays on after an
# error it reported while prerolling (its own flacparse on a file of zeros does too), so it gets
# half a minute.
launch_failing() {
  timeout 30 env LD_PRELOAD="$preload" gst-launch-1.0 -q "$@"
}

fail() {
  echo "FAIL: $*"
  exit 1
}

# The stream without the zero byte ostrel writes after its last frame.
frames_of() {
  head -c $(($(stat -c %s "$1") - 1)) "$1"
}

# palvo's raw samples of a stream: decoded <stream> <out> [-H]
decoded() {
  "$palvo" "$1" "$2" -R ${3:-} >/dev/null 2>&1
}

# The SNR figure snr prints for two WAVE files, as a whole number of dB.
snr_db() {
  "$snr" "$1" "$2" | sed -n 's/^SNR \([-0-9]*\).*/\1/p'
}

# Waits until a gst-launch-1.0 running in the background (its pid, its log) plays, its sockets
# bound by then; false when it is gone (its port was taken) or never gets there.
playing() {
  for _ in $(seq 100); do
    grep -q PLAYING "$2" && return 0
    kill -0 "$1" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
