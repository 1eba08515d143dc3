#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when any is
# missing, and says on standard error what it installs.
#   bash scripts/setup.sh        the build's packages, and the optional ones when it can
#   bash scripts/setup.sh fuzz   also the fuzz targets' compiler and runtime
#   bash scripts/setup.sh all    every package, none optional (CI)
# QUILO_SKIP_SETUP=1 skips it; so does a machine without dpkg-query. Tests
# that need an optional package skip, saying which, when it is missing.
set -euo pipefail

say() { echo "setup: $*" >&2; }

mode=${1:-}
required=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-dejavu-extra
          fonts-liberation clang-format)
optional=(imagemagick netpbm libcoin-dev libosmesa6-dev povray libmeshoptimizer-dev libglu1-mesa-dev potrace) # Netpbm: Sun raster reader of the tests; Coin3D: the VRML reader of the tests; OSMesa, POV-Ray, meshoptimizer and GLU: bench/ (GLU also the triangulator tests); potrace: the tracing bench and the tracer's contour-count test
fuzz=(clang libclang-rt-dev)
case "$mode" in
  "") ;;
  fuzz) required+=("${fuzz[@]}") ;;
  all) required+=("${optional[@]}" "${fuzz[@]}"); optional=() ;;
  *) say "unknown mode '$mode' (none, fuzz or all)"; exit 2 ;;
esac

if [ "${QUILO_SKIP_SETUP:-0}" = "1" ]; then
  say "skipped (QUILO_SKIP_SETUP=1); the build needs: ${required[*]}"
  exit 0
fi
if ! command -v dpkg-query >/dev/null 2>&1; then
  say "no dpkg-query: not a Debian system, skipped; the build needs: ${required[*]}"
  exit 0
fi

missing_of() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p"
    fi
  done
}
mapfile -t missing_required < <(missing_of "${required[@]}")
mapfile -t missing_optional < <(missing_of "${optional[@]}")
[ ${#missing_required[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    if [ ${#missing_required[@]} -gt 0 ]; then
      say "need root or sudo to install ${missing_required[*]}" \
        "(or install them yourself and run with QUILO_SKIP_SETUP=1)"
      exit 1
    fi
    say "optional packages missing, their tests will skip: ${missing_optional[*]}"
    exit 0
  fi
  as_root=(sudo)
fi

export DEBIAN_FRONTEND=noninteractive
apt_install() {
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "$@" >&2
}
say "updating the package lists"
"${as_root[@]}" apt-get update -qq >&2 || say "apt-get update failed; trying the lists there are"
if [ ${#missing_required[@]} -gt 0 ]; then
  say "installing ${missing_required[*]}"
  apt_install "${missing_required[@]}" || { say "could not install ${missing_required[*]}"; exit 1; }
fi
if [ ${#missing_optional[@]} -gt 0 ]; then
  say "installing the optional ${missing_optional[*]}"
  apt_install "${missing_optional[@]}" ||
    say "could not install ${missing_optional[*]}: the tests that need them will skip"
fi
say "done"
