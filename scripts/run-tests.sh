#!/usr/bin/env bash
# Runs every test through ctest except the long soak tests (make soak runs those).
# Tests labelled x11 start their own xvfb-run.
set -euo pipefail
build=${1:-build}
jobs=$(nproc)
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 -LE soak
