#!/usr/bin/env bash
# What an open editor at rest costs its host: the CPU time of jalv.gtk3 showing Halvortine's editor,
# against jalv on the console (the same host and audio, no editor), each over SECONDS seconds on a
# virtual display with JACK's dummy driver. Prints both as a share of one core, and the difference.
# A measurement, not a test: the machine's other work moves it.
#   benchmarks/editor_idle_cost.sh BUILD_FOLDER [SECONDS]
# Needs jalv, jackd2, xvfb and bc (apt-get install jalv jackd2 xvfb bc).
set -euo pipefail
build="$(cd "$1" && pwd)"
seconds="${2:-20}"
uri="https://kelvix.audio/plugins/halvortine"

export LV2_PATH="$build/Halvortine_artefacts/Release/LV2"
export JACK_DEFAULT_SERVER="halvortine-idle-$$" JACK_NO_AUDIO_RESERVATION=1

display=":$((100 + $$ % 100))"
Xvfb "$display" -screen 0 1920x1200x24 > /dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display"
jackd -d dummy -r 48000 -p 1024 > /dev/null 2>&1 &
jack=$!
trap 'kill "$jack" "$xvfb" 2> /dev/null || true' EXIT
sleep 2

ticks () { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# share COMMAND...: the command's CPU time over `seconds`, after it settled, in percent of a core.
share ()
{
    sleep $((seconds + 30)) | "$@" > /dev/null 2>&1 &
    local pid=$! before after
    sleep 5
    before="$(ticks "$pid")"
    sleep "$seconds"
    after="$(ticks "$pid")"
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    echo "scale=2; ($after - $before) * 100 / $(getconf CLK_TCK) / $seconds" | bc
}

closed="$(share jalv "$uri")"
open="$(share jalv.gtk3 "$uri")"
echo "jalv without an editor:        $closed % of a core"
echo "jalv.gtk3 with the editor open: $open % of a core"
echo "the open editor at rest:        $(echo "scale=2; $open - $closed" | bc) % of a core"
