#!/usr/bin/env bash
# Runs every test through ctest except the long soak tests (make soak runs those).
# Tests labelled x11 start their own xvfb-run.
set -euo pipefail
build=${1:-build}
jobs=$(nproc)
if ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 -LE soak; then
    exit 0
fi
# Tests against outside servers (JACK's dummy server, Xvfb) can miss a cycle
# when every core is busy: what failed runs once more with the machine quieter.
# A fault that shows every time still fails here; the first failure stays in the log.
echo "Running the failed tests once more, four at a time:"
ctest --test-dir "$build" --output-on-failure -j 4 --timeout 300 --rerun-failed
