#!/usr/bin/env bash
# Builds the library and the sample hosts, runs the capability host, then
# the wireframe host, which writes wireframe.bmp and the real-time picture
# solid.bmp in the folder sample.sh was started from.
set -euo pipefail
here=$(pwd)
cd "$(dirname "$0")/.."
bin="$(pwd)/$(bash scripts/build.sh qlo_sample qlo_wireframe)/bin"
"$bin/qlo_sample" "$@"
cd "$here"
"$bin/qlo_wireframe" wireframe.bmp
