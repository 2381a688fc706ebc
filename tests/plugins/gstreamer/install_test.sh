#!/usr/bin/env bash
# make install puts the plugin into lib/gstreamer-1.0/ of a prefix, where GST_PLUGIN_PATH finds
# it and it finds the library; under /usr, as the package has it, into GStreamer's own folder.
#   install_test.sh <build dir> <source dir> <shared dir> [sanitizer runtime to preload]
source "$(dirname "$0")/gst_launch.sh"

"${OSTREL_CMAKE:-cmake}" --install "$build" --prefix "$work/prefix" >/dev/null
plugin=$work/prefix/lib/gstreamer-1.0/libgstostrel.so
[ -f "$plugin" ] || fail "no $plugin"
for element in ostrelenc ostreldec; do
  GST_PLUGIN_PATH=$work/prefix/lib/gstreamer-1.0 GST_REGISTRY_1_0=$work/installed-registry.bin \
    LD_PRELOAD=$preload gst-inspect-1.0 $element >inspect.txt 2>&1 || fail "$(cat inspect.txt)"
  grep -q "Filename  *$plugin" inspect.txt || fail "$element not from $plugin"
done
grep -q "half-rate" inspect.txt || fail "ostreldec without its half-rate property"

DESTDIR=$work/stage "${OSTREL_CMAKE:-cmake}" --install "$build" --prefix /usr >/dev/null
system_dir=$(pkg-config --variable=pluginsdir gstreamer-1.0)
[ -f "$work/stage$system_dir/libgstostrel.so" ] || fail "no libgstostrel.so in $system_dir"
echo "installed plugin: found by GStreamer, both elements"
