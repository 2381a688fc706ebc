#!/usr/bin/env bash
# A configure without GStreamer's development files says the plugin is left out, and the next
# build after they appear configures again and has the plugin, with no clean in between. The
# files are hidden by pointing pkg-config at a folder of our own, then linked into it.
#   optional_parts_test.sh <cmake> <source dir>
set -euo pipefail
cmake_command=$1 source=$2
pkg-config --exists gstreamer-1.0 gstreamer-audio-1.0 || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pc"
export PKG_CONFIG_LIBDIR=$work/pc
unset CI PKG_CONFIG_PATH
has_plugin() {  # through a file: grep -q ending early would fail the pipe under pipefail
  ninja -C "$work/build" -t targets all >"$work/targets"
  grep -q '^gstostrel:' "$work/targets"
}

"$cmake_command" -S "$source" -B "$work/build" -G Ninja -DBUILD_TESTING=OFF >"$work/log" 2>&1 ||
  { cat "$work/log"; exit 1; }
grep -q "GStreamer plugin: not built, GStreamer's development files are missing" "$work/log" ||
  { echo "no message for the missing plugin:"; cat "$work/log"; exit 1; }
if has_plugin; then echo "the plugin is built without its development files"; exit 1; fi

sleep 1  # a later time stamp for the folder
for dir in $(env -u PKG_CONFIG_LIBDIR pkg-config --variable pc_path pkg-config | tr : ' '); do
  [ -d "$dir" ] && find "$dir" -maxdepth 1 -name '*.pc' -exec ln -sf {} "$work/pc/" \;
done
ninja -C "$work/build" build.ninja >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
has_plugin || { echo "the next build did not pick the plugin up:"; cat "$work/log"; exit 1; }
echo "a missing plugin is told, and built by the next build once its files are there"
