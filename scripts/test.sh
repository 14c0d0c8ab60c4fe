#!/usr/bin/env bash
# Tests: installs what the tests need, builds the plug-in, its tests and benchmarks, and runs every
# test through ctest (under a virtual display when there is no real one).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$halvortine_root"

install_packages "${build_packages[@]}" libgtest-dev libbenchmark-dev xvfb xauth lilv-utils

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHALVORTINE_BUILD_TESTS=ON -DHALVORTINE_BUILD_BENCHMARKS=ON \
      "${cmake_juce_options[@]}"
cmake --build build --parallel "$build_jobs"

if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure
else
    ctest --test-dir build --output-on-failure
fi
