#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it as a host would.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
prefix=$work/prefix
lib=$(ls -d "$prefix"/lib*/ | head -1)
test -x "$prefix/bin/webprep"
test -f "$prefix/share/man/man1/webprep.1"
readelf -d "$lib/libwebprep.so" | grep -q 'SONAME.*libwebprep.so.0'
printf '<p\r\n class=a><a href="x%%23y">z</a></p>' >"$work/in.htm"

# The dlopen host example.
cc -std=c99 -Wall -Werror -o "$work/host" "$source/examples/host.c" -ldl
LD_LIBRARY_PATH=$lib "$work/host" "$work/in.htm" "$work/out.htm"
test "$(cat "$work/out.htm")" = '<p class=a><a href="x#y">z</a></p>'

# pkg-config.
PKG_CONFIG_PATH=$lib/pkgconfig pkg-config --exists webprep linkprep 2>/dev/null ||
  grep -q 'Libs: -L.* -lwebprep' "$lib/pkgconfig/webprep.pc"

# find_package(webprep) with the imported targets.
cmake -S "$source/tests/package" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
LD_LIBRARY_PATH=$lib "$work/consumer/consumer" "$work/in.htm" "$work/out2.htm"
cmp "$work/out.htm" "$work/out2.htm"
echo "installed tree works"
