#!/usr/bin/env bash
# The render sample writes a TGA that ImageMagick reads: the sky where
# nothing is, each sphere's colour where its centre projects, and the floor
# darker in a sphere's shadow than where both lights reach it.
#   render_tga_test.sh <qlo_render program>
set -euo pipefail
command -v convert >/dev/null || { echo "ImageMagick's convert is missing: skipped"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
out=$("$1" "$dir/render.tga")
grep -q '^render status 0$' <<<"$out" || { echo "render failed: $out" >&2; exit 1; }
[ "$(identify -format '%m %w %h' "$dir/render.tga")" = "TGA 320 240" ] || {
  echo "not a 320 x 240 TGA" >&2; exit 1; }
# "R G B" of the pixel where the sample says the named point lands.
pixel() {
  local x y
  read -r x y < <(sed -n "s/^point $1 \([0-9]*\) \([0-9]*\)$/\1 \2/p" <<<"$out")
  [ -n "${x:-}" ] || { echo "no point $1 in: $out" >&2; exit 1; }
  echo "$(convert "$dir/render.tga" -format "%[fx:round(p{$x,$y}.r*255)] %[fx:round(p{$x,$y}.g*255)] %[fx:round(p{$x,$y}.b*255)]" info:)"
}
fail() { echo "$1" >&2; exit 1; }
read -r r g b < <(pixel background)
# The view's background colour (0.55, 0.7, 0.9) in 8 bits.
[ "$r $g $b" = "140 178 229" ] || fail "background is $r $g $b"
read -r r g b < <(pixel red-sphere)
((r > 2 * g && r > 2 * b && r > 30)) || fail "red sphere's centre is $r $g $b"
read -r r g b < <(pixel blue-sphere)
((b > 2 * r && b > 2 * g && b > 30)) || fail "blue sphere's centre is $r $g $b"
read -r r g b < <(pixel floor-lit)
lit=$((r + g + b))
read -r r g b < <(pixel floor-in-shadow)
shadowed=$((r + g + b))
((shadowed * 10 < lit * 7)) || fail "floor in shadow ($shadowed) is not darker than lit floor ($lit)"
