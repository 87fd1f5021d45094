#!/usr/bin/env bash
# Installs what is missing, builds the release preset and runs the main job: the
# unit-test runner over the test library Tolvane. Arguments go to the runner
# (for example --list, --filter 'Split*', --repeat 3).
#
# ./run.sh brenmar starts the Brenmar program instead, in real windows, with its
# data files and Brenmar.INI in the working folder build/brenmar/; ./run.sh veskel
# starts Veskel, with IMPORT1.CSV (if there is one) and veskel.INI in build/veskel/.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

if [[ "${1:-}" == brenmar ]]; then
  mkdir -p build/brenmar
  cd build/brenmar
  exec ../release/bin/brenmar
fi
if [[ "${1:-}" == veskel ]]; then
  mkdir -p build/veskel
  cd build/veskel
  exec ../release/bin/veskel
fi
exec build/release/bin/provet "$@"
