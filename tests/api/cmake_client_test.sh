#!/usr/bin/env bash
# The CMake package: this build installed into a temporary prefix, a C client configured with
# find_package(ostrel) and linked to ostrel::ostrel, then run as built (CMake's own run path
# must find the library); a request for a release the package cannot satisfy is refused.
#   cmake_client_test.sh <cmake> <build dir> <source dir> [extra C flags]
set -euo pipefail
cmake_command=$1 build=$2 source=$3
extra_cflags=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake_command" --install "$build" --prefix "$work/prefix" >/dev/null
unset LD_LIBRARY_PATH

client=$source/tests/api/cmake_client
configure() {  # build dir, extra arguments
  local dir=$1
  shift
  "$cmake_command" -S "$client" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCLIENT_SOURCE="$source/tests/api/abi_client.c" -DCMAKE_C_FLAGS="$extra_cflags" "$@"
}
configure "$work/client" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
"$cmake_command" --build "$work/client" >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
"$work/client/client" >"$work/run.log" || { cat "$work/run.log"; exit 1; }
version=$(sed -n 's/^Version: //p' "$work"/prefix/lib*/pkgconfig/ostrel.pc)
grep -qx "library $version" "$work/run.log"

# Version 2 is another library: the 1.x package must not claim it.
sed 's/find_package(ostrel 1.1 REQUIRED)/find_package(ostrel 2 REQUIRED)/' \
  "$client/CMakeLists.txt" >"$work/CMakeLists.txt"
mkdir "$work/v2" && cp "$work/CMakeLists.txt" "$work/v2/"
if "$cmake_command" -S "$work/v2" -B "$work/v2/build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DCLIENT_SOURCE=x.c >/dev/null 2>&1; then
  echo "find_package(ostrel 2) was satisfied by a 1.x package" >&2
  exit 1
fi
echo "CMake client: find_package(ostrel) and ostrel::ostrel build and run a C program"
