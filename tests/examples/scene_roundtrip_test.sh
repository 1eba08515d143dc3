#!/usr/bin/env bash
# A scene saved by one run of the round-trip host and loaded by another
# reports the same properties and writes the same VRML text.
#   scene_roundtrip_test.sh <qlo_scene_roundtrip program>
set -euo pipefail
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$1" save "$dir/scene.qlo" >"$dir/saved.txt"
"$1" load "$dir/scene.qlo" >"$dir/loaded.txt"
# The report really holds the scene: named groups, the light and the VRML.
for line in '^child 0 name "left"$' '^child 1 matrix 0.5 ' '^light type 3$' \
  '^materials 1$' '^view size 320 x 240$' '^view camera is the camera: yes$' \
  '^--- VRML$' 'PerspectiveCamera' 'PointLight'; do
  grep -Eq "$line" "$dir/saved.txt" || { echo "no line '$line' in:"; cat "$dir/saved.txt"; exit 1; }
done >&2
diff -u "$dir/saved.txt" "$dir/loaded.txt" >&2
