#!/usr/bin/env bash
# The wireframe sample host writes a BMP that ImageMagick reads, with the
# edge pixel it names lit and the middle of the near face dark, and beside it
# the real-time picture of the same scene, with the cubes' faces lit.
#   wireframe_bmp_test.sh <qlo_wireframe program>
set -euo pipefail
command -v convert >/dev/null || { echo "ImageMagick's convert is missing: skipped"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
out=$("$1" "$dir/wireframe.bmp")
read -r x y < <(sed -n 's/^edge point at pixel \([0-9]*\) \([0-9]*\)$/\1 \2/p' <<<"$out")
[ -n "${x:-}" ] || { echo "no edge point in: $out" >&2; exit 1; }
[ "$(identify -format '%m %w %h' "$dir/wireframe.bmp")" = "BMP3 320 240" ] || {
  echo "not a 320 x 240 BMP" >&2; exit 1; }
# The brightest pixel around the edge point, and the pixel at the middle.
lit=$(convert "$dir/wireframe.bmp" -crop "3x3+$((x - 1))+$((y - 1))" +repage -format '%[fx:maxima.r*255]' info:)
dark=$(convert "$dir/wireframe.bmp" -format '%[fx:p{160,120}.r*255]' info:)
[ "${lit%.*}" = 255 ] || { echo "edge at $x $y is not lit ($lit)" >&2; exit 1; }
[ "${dark%.*}" = 0 ] || { echo "the face's middle is lit ($dark)" >&2; exit 1; }
# The real-time picture beside it: the cubes' faces lit where the wireframe
# projection puts their centres, the background black.
[ "$(identify -format '%m %w %h' "$dir/solid.bmp")" = "BMP3 320 240" ] || {
  echo "solid.bmp is not a 320 x 240 BMP" >&2; exit 1; }
while read -r cx cy; do
  face=$(convert "$dir/solid.bmp" -format "%[fx:p{$cx,$cy}.r*255]" info:)
  [ "${face%.*}" -gt 100 ] || { echo "the cube at $cx $cy is not lit ($face)" >&2; exit 1; }
done < <(sed -n 's/^cube centre .* at pixel \([0-9]*\) \([0-9]*\)$/\1 \2/p' <<<"$out")
back=$(convert "$dir/solid.bmp" -format '%[fx:p{5,5}.r*255]' info:)
[ "${back%.*}" = 0 ] || { echo "the background is lit ($back)" >&2; exit 1; }
