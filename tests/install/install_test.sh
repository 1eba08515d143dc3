#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds a small C host
# against it twice: with pkg-config, and as a CMake project through
# find_package(quilo20). Both hosts run from the installed libraries and the
# installed guide names the installed help viewer, also after the whole
# prefix has moved.
#   install_test.sh <build folder> <source folder>
set -euo pipefail
build=$(realpath "$1")
source=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/quilo-install-XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() { echo "install test: $*" >&2; exit 1; }
# The hosts keep their settings in the test's own folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name libquilo20.so -print -quit)")
[ -n "$libdir" ] || fail "libquilo20.so was not installed"
for lib in quilo20 korvor20 rwl20 qlowin; do
  soname=$(readelf -d "$libdir/lib$lib.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
  [ "$soname" = "lib$lib.so.2" ] || fail "lib$lib.so has the so-name '$soname'"
done
# The public headers need nothing of the source tree.
for header in quilo20.h korvor20.h; do
  echo "#include <$header>" | cc -std=c99 -Wall -Wextra -Werror -pedantic -fsyntax-only \
    -I"$prefix/include" -x c - || fail "$header does not stand alone"
done

expect_viewer() { # <host program> <installed prefix>
  local named
  named=$("$1") || fail "$1 failed with status $?"
  [ "$named" = "$(realpath "$2")/${libdir#"$prefix/"}/korvor20/korvor_viewer" ] ||
    fail "$1 names the viewer '$named', not the one in $2"
  [ -x "$named" ] || fail "the viewer $named is not there"
  # It loads its libraries from beside itself: without a help file it
  # answers its usage status, 2.
  local status=0
  "$named" >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "the viewer $named answered $status, not its usage status 2"
}

# pkg-config: the compile and link line of the README, for the sample host,
# which needs quilo20 alone, and for the host of both libraries.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror -o "$work/sample" "$source/examples/qlo_sample.c" \
  $(pkg-config --cflags --libs quilo20) -Wl,-rpath,"$libdir"
sample_output=$("$work/sample") || fail "the sample host built with pkg-config failed"
grep -q "engine version" <<<"$sample_output" || fail "the sample host printed: $sample_output"
flags=$(pkg-config --cflags --libs quilo20 korvor20)
# shellcheck disable=SC2086
cc -std=c99 -Wall -Wextra -Werror -o "$work/host-pkg" "$source/tests/install/host.c" $flags \
  -Wl,-rpath,"$libdir"
expect_viewer "$work/host-pkg" "$prefix"

# CMake: find_package(quilo20) and its imported targets.
cmake -S "$source/tests/install/consumer" -B "$work/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DHOST_SOURCE="$source/tests/install/host.c" \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" -DCMAKE_BUILD_RPATH="$libdir" >/dev/null
cmake --build "$work/consumer" >/dev/null
expect_viewer "$work/consumer/host" "$prefix"

# The installed copy holds no path of where it was installed or built: moved
# whole, its guide names the viewer in the new place.
mv "$prefix" "$work/moved"
LD_LIBRARY_PATH="${libdir/#$prefix/$work/moved}" expect_viewer "$work/host-pkg" "$work/moved"
echo "install test: passed"
