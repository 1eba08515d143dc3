#!/usr/bin/env bash
# Builds the library and the sample hosts, runs the capability host, then the
# render sample, which writes render.tga (a high-quality render of two spheres
# over a floor, lit by two shadowed lights), and the wireframe host, which
# writes wireframe.bmp and the real-time picture solid.bmp, all in the folder
# sample.sh was started from.
set -euo pipefail
here=$(pwd)
cd "$(dirname "$0")/.."
bin="$(pwd)/$(bash scripts/build.sh qlo_sample qlo_render qlo_wireframe)/bin"
"$bin/qlo_sample" "$@"
cd "$here"
"$bin/qlo_render" render.tga
"$bin/qlo_wireframe" wireframe.bmp
