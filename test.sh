#!/usr/bin/env bash
# Installs what is missing, builds the release and sanitizer presets, fuzzes the
# string class for 30 seconds, runs every test in the release and ASan presets,
# and every test without Qt under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
jobs=$(nproc)

for preset in release asan tsan fuzz; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# Fuzzing first, so that the last lines printed are the test summaries.
mkdir -p build/fuzz/corpus build/fuzz/artifacts
build/fuzz/bin/zr_system_string_fuzz -max_total_time=30 -print_final_stats=1 \
  -artifact_prefix=build/fuzz/artifacts/ build/fuzz/corpus 2>&1 | tail -n 15

ctest --preset tsan -j "$jobs"
ctest --preset release -j "$jobs"
ctest --preset asan -j "$jobs"
