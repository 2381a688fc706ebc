#!/usr/bin/env bash
# The library as a program outside the tree sees it: this build installed into a temporary
# prefix, then the C99 test and the two programs of doc/api.md built with pkg-config alone and
# run against the installed programs.
#   installed_api_test.sh <cmake> <build dir> <source dir> <shared dir> [extra C flags]
set -euo pipefail
cmake_command=$1 build=$2 source=$3 shared=$4
extra_cflags=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake_command" --install "$build" --prefix "$work/prefix" >/dev/null
pc_file=$(find "$work/prefix" -name ostrel.pc)
PKG_CONFIG_PATH=$(dirname "$pc_file")
export PKG_CONFIG_PATH
LD_LIBRARY_PATH=$(pkg-config --variable=libdir ostrel)
export LD_LIBRARY_PATH
bin=$work/prefix/bin

compile() {  # source, output, [linker flags]
  # shellcheck disable=SC2046,SC2086
  ${CC:-cc} -std=c99 -Wall -Wextra -pedantic -Werror $extra_cflags "$1" \
    $(pkg-config --cflags --libs ostrel) ${3:-} -o "$2"
}

compile "$source/tests/api/api_test.c" "$work/api_test"
mkdir "$work/scratch"
streams=()
if [ -d "$shared/compliance/streams" ]; then streams=("$shared"/compliance/streams/*); fi
if [ -d "$shared/vectors/lsf" ]; then streams+=("$shared"/vectors/lsf/*.mp2); fi
"$work/api_test" "$bin/ostrel" "$bin/palvo" "$work/scratch" "${streams[@]}"

# The manual's examples: each C block of doc/api.md is a whole program.
awk -v dir="$work" '/^```c$/ { n++; file = dir "/example" n ".c"; next }
  /^```$/ { file = ""; next } file { print > file }' "$source/doc/api.md"
compile "$work/example1.c" "$work/encode_wave"
compile "$work/example2.c" "$work/decode_stream"
# The manual's run path for a prefix of one's own: the program runs without LD_LIBRARY_PATH.
compile "$work/example2.c" "$work/decode_rpath" -Wl,-rpath,"$(pkg-config --variable=libdir ostrel)"
compile "$work/example3.c" "$work/seek_stream"

le32() {
  printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) \
    $(($1 >> 24 & 255))
}
# A stereo 44.1 kHz WAVE file around the C test's first PCM.
pcm=$work/scratch/in0.raw
size=$(stat -c %s "$pcm")
{
  printf "RIFF$(le32 $((size + 36)))WAVEfmt $(le32 16)\\x01\\x00\\x02\\x00$(le32 44100)"
  printf "$(le32 176400)\\x04\\x00\\x10\\x00data$(le32 "$size")"
  cat "$pcm"
} >"$work/tone.wav"
"$work/encode_wave" "$work/tone.wav" "$work/library.mp2"
"$bin/ostrel" "$work/tone.wav" "$work/program.mp2" >/dev/null 2>&1
cmp "$work/library.mp2" "$work/program.mp2"
"$work/decode_stream" "$work/program.mp2" "$work/library.raw"
"$bin/palvo" "$work/program.mp2" "$work/program.raw" -R >/dev/null 2>&1
cmp "$work/library.raw" "$work/program.raw"
env -u LD_LIBRARY_PATH "$work/decode_rpath" "$work/program.mp2" "$work/rpath.raw"
cmp "$work/rpath.raw" "$work/program.raw"
# From a tenth of a second on: the same samples as the whole decode from there.
"$work/seek_stream" "$work/program.mp2" "$work/seeked.raw" 0.1 2>/dev/null
tail -c +$((4410 * 4 + 1)) "$work/program.raw" | cmp - "$work/seeked.raw"
echo "installed library: the C test and the manual's examples agree with the programs"
