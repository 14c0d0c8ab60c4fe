#!/usr/bin/env bash
# Instructions per stereo frame at the defaults, 48 kHz, block 512, counted by callgrind in the
# build given (the shipped Release build by default). Deterministic: the same binary gives the same
# figure whatever else the machine is doing.
#   processBlock   the processor, called directly
#   LV2 run()      one block through an LV2 bundle hosted by lilv: the core's engine and the LV2
#                  glue around it (link-time optimised into one function), against processBlock
#   VST3 process() one block through the VST3 binary hosted by a raw VST3 host (tests/VST3Host.h),
#                  and the processBlock inside it
#   CLAP process() one block through the CLAP binary hosted by the tests' raw CLAP host
#                  (tests/CLAPHost.h), when the build has one
#   benchmarks/callgrind_processblock.sh [BUILD_DIR] [BLOCKS] [LV2_BUNDLE] [VST3_BINARY]
# LV2_BUNDLE and VST3_BINARY default to the build's own; give another build's to compare.
set -euo pipefail

build="${1:-build}"
blocks="${2:-400}"
bundle="${3:-$(find "$build/Halvortine_artefacts" -maxdepth 3 -type d -name Halvortine.lv2 | sed -n 1p)}"
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
vst3="${4:-$(find "$build/Halvortine_artefacts" -path '*/Halvortine.vst3/Contents/*-linux/Halvortine.so' | sed -n 1p)}"
driver="$build/benchmarks/halvortine_processblock_driver"
lv2_driver="$build/benchmarks/halvortine_lv2_run_driver"
vst3_driver="$build/benchmarks/halvortine_vst3_process_driver"
frames=$((blocks * 512))

for program in "$driver" "$lv2_driver" "$vst3_driver"; do
    if [ ! -x "$program" ]; then
        echo "error: $program is missing: configure with -DHALVORTINE_BUILD_BENCHMARKS=ON and build it" >&2
        exit 2
    fi
done

out="$(mktemp)"
trap 'rm -f "$out"' EXIT

# count FUNCTION_PATTERN COMMAND...: the instructions inside the function (and what it calls).
count ()
{
    local pattern="$1"
    shift
    valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$pattern" "$@" > /dev/null 2>&1
    local instructions
    instructions="$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ && !seen++ { gsub(",", "", $1); print $1 }')"

    if [ -z "$instructions" ] || [ "$instructions" -eq 0 ]; then
        echo "error: callgrind counted nothing inside $pattern" >&2
        exit 1
    fi

    echo "$instructions"
}

per_frame () { awk -v ir="$1" -v frames="$frames" 'BEGIN { printf "%.1f", ir / frames }'; }

direct="$(count 'HalvortineAudioProcessor::processBlock(*' "$driver" "$blocks")"
echo "processBlock: $direct instructions for $frames stereo frames = $(per_frame "$direct") instructions per stereo frame"

if [ -n "$vst3" ] && [ -f "$vst3" ]; then
    echo "VST3 binary: $vst3"
    run="$(count '*processOneBlock*' "$vst3_driver" "$vst3" "$blocks")"
    inside="$(count 'HalvortineAudioProcessor::processBlock(*' "$vst3_driver" "$vst3" "$blocks")"
    echo "VST3 process(): $(per_frame "$run") instructions per stereo frame, of which processBlock $(per_frame "$inside")"
else
    echo "VST3: no binary in $build, skipped"
fi

# The CLAP build, when there is one: process() through the tests' raw CLAP host, glue and engine.
clap="$(find "$build/Halvortine_artefacts" -path '*/CLAP/Halvortine.clap' | sed -n 1p)"
clap_driver="$build/benchmarks/halvortine_clap_process_driver"
if [ -n "$clap" ] && [ -x "$clap_driver" ]; then
    echo "CLAP binary: $clap"
    for layout in in-place separate; do
        run="$(count '*processOneBlock*' "$clap_driver" "$clap" "$blocks" "$layout")"
        echo "CLAP process(), $layout buffers: $(per_frame "$run") instructions per stereo frame (processBlock: $(per_frame "$direct"))"
    done
else
    echo "CLAP: no binary or driver in $build, skipped"
fi

if [ -z "$bundle" ] || [ ! -d "$bundle" ]; then
    echo "LV2: no bundle in $build, skipped"
    exit 0
fi

echo "LV2 bundle: $bundle"
# Hosts connect the audio ports to separate buffers or in place; the glue copies the input to the
# output in the first case (the processor works in place).
for layout in separate in-place; do
    run="$(count '*runOneBlock*' "$lv2_driver" "$bundle" "$plugin_uri" "$blocks" "$layout")"
    echo "LV2 run(), $layout buffers: $(per_frame "$run") instructions per stereo frame (processBlock: $(per_frame "$direct"))"
done
