#!/usr/bin/env bash
# Instructions per stereo frame that processBlock costs at the defaults, 48 kHz, block 512, counted
# by callgrind in the build given (the shipped Release build by default). Deterministic: the same
# binary gives the same figure whatever else the machine is doing.
#   benchmarks/callgrind_processblock.sh [BUILD_DIR] [BLOCKS]
set -euo pipefail

build="${1:-build}"
blocks="${2:-400}"
driver="$build/benchmarks/halvortine_processblock_driver"
frames=$((blocks * 512))

if [ ! -x "$driver" ]; then
    echo "error: $driver is missing: configure with -DHALVORTINE_BUILD_BENCHMARKS=ON and build it" >&2
    exit 2
fi

out="$(mktemp)"
trap 'rm -f "$out"' EXIT

# Only what runs inside processBlock (and what it calls) is counted.
valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='HalvortineAudioProcessor::processBlock(*' \
         "$driver" "$blocks" > /dev/null 2>&1

instructions="$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }')"

if [ -z "$instructions" ] || [ "$instructions" -eq 0 ]; then
    echo "error: callgrind counted nothing inside processBlock" >&2
    exit 1
fi

awk -v ir="$instructions" -v frames="$frames" \
    'BEGIN { printf "processBlock: %d instructions for %d stereo frames = %.1f instructions per stereo frame\n", ir, frames, ir / frames }'
