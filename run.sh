#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the main job: the
# unit-test runner over the test library Tolvane. Arguments go to the runner
# (for example --list, --filter 'Split*', --repeat 3).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/release/bin/provet "$@"
