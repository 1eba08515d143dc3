#!/usr/bin/env bash
# Fails when a tracked C or C++ source differs from what the root
# .clang-format makes of it; lists the files and the places.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.h' '*.hpp' '*.c' '*.cc' '*.cpp' | xargs -0 clang-format --dry-run -Werror
