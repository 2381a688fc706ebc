#!/usr/bin/env bash
# A C program linked statically against the installed libostrel.a, with the flags pkg-config
# --static gives, runs and agrees with the installed programs: the archive needs nothing a
# static C library lacks.
#   static_client_test.sh <cmake> <build dir> <source dir> <shared dir>
set -euo pipefail
cmake_command=$1 build=$2 source=$3 shared=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake_command" --install "$build" --prefix "$work/prefix" >/dev/null
pc_file=$(find "$work/prefix" -name ostrel.pc)
PKG_CONFIG_PATH=$(dirname "$pc_file")
export PKG_CONFIG_PATH

# shellcheck disable=SC2046
${CC:-cc} -static -std=c99 -Wall -Wextra -pedantic -Werror "$source/tests/api/api_test.c" \
  $(pkg-config --static --cflags --libs ostrel) -o "$work/api_test"
if readelf -l "$work/api_test" | grep -q INTERP; then
  echo "the client was linked dynamically" >&2
  exit 1
fi
mkdir "$work/scratch"
streams=()
if [ -d "$shared/compliance/streams" ]; then streams=("$shared"/compliance/streams/*); fi
"$work/api_test" "$work/prefix/bin/ostrel" "$work/prefix/bin/palvo" "$work/scratch" "${streams[@]}"
echo "static client: linked from libostrel.a alone and agrees with the programs"
