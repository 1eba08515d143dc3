#!/usr/bin/env bash
# Builds the library and runs the sample host.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(bash scripts/build.sh | tail -n 1)
"$dir/bin/qlo_sample" "$@"
