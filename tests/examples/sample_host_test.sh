#!/usr/bin/env bash
# The README's main job: the sample host runs and prints the capability
# block with its labels.
#   sample_host_test.sh <qlo_sample program>
set -euo pipefail
out=$("$1")
for line in 'engine version +[0-9]+[.][0-9]+$' 'screen size +[0-9]+ x [0-9]+ pixels$' \
  'colour depth +[0-9]+ bits per pixel$' 'opened on +the default driver$'; do
  grep -Eq "^  $line" <<<"$out" || { echo "no line '$line' in:"; echo "$out"; exit 1; }
done >&2
