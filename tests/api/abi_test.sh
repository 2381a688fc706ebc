#!/usr/bin/env bash
# Binary compatibility: this build installed into a temporary prefix, a client built against the
# 1.0 headers (kept in abi-1.0/) and the same client built against today's, both run on the
# installed library. The old binary must still find every 1.0 symbol, call the 1.0 entry points
# and print what the new one prints.
#   abi_test.sh <cmake> <build dir> <source dir> [extra C flags]
set -euo pipefail
cmake_command=$1 build=$2 source=$3
extra_cflags=${4:-}
here=$source/tests/api
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cmake_command" --install "$build" --prefix "$work/prefix" --component dev >/dev/null
"$cmake_command" --install "$build" --prefix "$work/prefix" --component lib >/dev/null
PKG_CONFIG_PATH=$(dirname "$(find "$work/prefix" -name ostrel.pc)")
export PKG_CONFIG_PATH
libdir=$(pkg-config --variable=libdir ostrel)
export LD_LIBRARY_PATH=$libdir

# The library keeps every symbol of 1.0.
nm -D --defined-only "$libdir/libostrel.so.1" | awk '$2 == "T" { print $3 }' | sort >"$work/exported"
missing=$(comm -23 "$here/abi-1.0/symbols.txt" "$work/exported")
if [ -n "$missing" ]; then
  echo "1.0 symbols missing from the library: $missing" >&2
  exit 1
fi

compile() {  # include dir first on the path, output
  # shellcheck disable=SC2046,SC2086
  ${CC:-cc} -std=c99 -Wall -Wextra -pedantic -Werror $extra_cflags -I"$1" "$here/abi_client.c" \
    $(pkg-config --cflags --libs ostrel) -o "$2"
}
compile "$here/abi-1.0" "$work/client-1.0"
compile "$(pkg-config --variable=includedir ostrel)" "$work/client-now"

# Each binary calls the entry points of its headers.
calls() { nm -D --undefined-only "$1" | awk '{ print $2 }' | grep '^ostrel_' | sort | tr '\n' ' '; }
for name in ostrel_settings_init ostrel_encoder_create ostrel_decode_frame; do
  if ! calls "$work/client-1.0" | grep -qw "$name"; then
    echo "the 1.0 client does not call $name: $(calls "$work/client-1.0")" >&2
    exit 1
  fi
  if ! calls "$work/client-now" | grep -qw "${name}_sized"; then
    echo "today's client does not call ${name}_sized: $(calls "$work/client-now")" >&2
    exit 1
  fi
done

"$work/client-1.0" >"$work/old.txt"
"$work/client-now" >"$work/new.txt"
diff "$work/old.txt" "$work/new.txt"
echo "the 1.0 client runs on libostrel $(head -n 1 "$work/new.txt" | cut -d' ' -f2) as today's does"
