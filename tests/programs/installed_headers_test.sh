#!/usr/bin/env bash
# The programs need nothing of the tree but programs/ and the installed library: this build
# installed into a temporary prefix, both programs compiled from a copy of programs/ alone with
# pkg-config's flags, then run beside the installed ones on the same input, which must give the
# same bytes and console lines.
#   installed_headers_test.sh <cmake> <build dir> <source dir> <c++ compiler> [extra flags]
set -euo pipefail
cmake_command=$1 build=$2 source=$3 cxx=$4
extra_flags=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake_command" --install "$build" --prefix "$work/prefix" >/dev/null
pc_file=$(find "$work/prefix" -name ostrel.pc)
PKG_CONFIG_PATH=$(dirname "$pc_file")
export PKG_CONFIG_PATH
LD_LIBRARY_PATH=$(pkg-config --variable=libdir ostrel)
export LD_LIBRARY_PATH
installed=$work/prefix/bin

mkdir "$work/src"
cp -r "$source/programs" "$work/src/"
for program in ostrel palvo; do
  # shellcheck disable=SC2046,SC2086
  "$cxx" -std=c++20 -Wall -Wextra -Werror -ffp-contract=off $extra_flags -I"$work/src" \
    "$work/src/programs/$program"/*.cpp "$work/src/programs/common"/*.cpp \
    $(pkg-config --cflags --libs ostrel) -o "$work/$program"
done

"$build/make_sample" "$work/in.wav" 2 44100 2 >/dev/null
run() {  # program directory, directory of the run (the names in the console lines agree)
  mkdir "$2"
  (cd "$2" && "$1/ostrel" ../in.wav out.mp2 -Mj -E >ostrel.txt 2>&1 &&
    "$1/palvo" out.mp2 out.wav -H >palvo.txt 2>&1)
}
run "$installed" "$work/installed"
run "$work" "$work/built"
for file in out.mp2 ostrel.txt out.wav palvo.txt; do cmp "$work/installed/$file" "$work/built/$file"; done
echo "programs built against the installed headers alone: same streams, samples and lines"
