#!/usr/bin/env bash
# Builds the library and the sample host, and runs the sample host.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(bash scripts/build.sh qlo_sample)
"$dir/bin/qlo_sample" "$@"
