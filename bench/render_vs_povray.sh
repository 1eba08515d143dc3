#!/bin/bash
# The shared benchmark scene shaded and shadowed, ours against POV-Ray 3.7
# in one run (see render_vs_povray.cpp): prints both user processor times
# and the ratio per line, and whether both sides frame the scene alike.
#
# Usage: bench/render_vs_povray.sh [build folder [picture folder [parts]]]
# parts: any of "maps rays flat" (all by default).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
program=$build/bin/render_vs_povray
if [ ! -x "$program" ]; then
  echo "build the render_vs_povray target first: cmake --build $build --target render_vs_povray" >&2
  exit 77
fi
out=${2:-${TMPDIR:-/tmp}/quilo_render_vs_povray}
exec "$program" "$out" "${3:-maps rays flat}"
