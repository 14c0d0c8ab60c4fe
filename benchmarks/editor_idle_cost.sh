#!/usr/bin/env bash
# What an open editor at rest costs its host: the CPU time of jalv.gtk3 showing Halvortine's editor,
# against jalv on the console (the same host and audio, no editor), each over SECONDS seconds on a
# virtual display with JACK's dummy driver, in ROUNDS alternating rounds. Prints each round as a
# share of one core, and the median difference. A measurement, not a test: the machine's other work
# moves it, from one round to the next by as much as a third on a shared machine.
#   benchmarks/editor_idle_cost.sh BUILD_FOLDER [SECONDS] [ROUNDS]
# Needs jalv, jackd2, xvfb and bc (apt-get install jalv jackd2 xvfb bc).
set -euo pipefail
build="$(cd "$1" && pwd)"
seconds="${2:-20}"
rounds="${3:-3}"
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

# Nanoseconds the process's threads have run, as the scheduler counts them: finer than the
# 10 ms ticks of /proc/PID/stat, which a process at rest crosses only a few dozen times.
runtime () { cat /proc/"$1"/task/*/schedstat | awk '{ ns += $1 } END { printf "%d\n", ns }'; }

# share COMMAND...: the command's CPU time over `seconds`, after it settled, in percent of a core.
share ()
{
    sleep $((seconds + 30)) | "$@" > /dev/null 2>&1 &
    local pid=$! before after
    sleep 5
    before="$(runtime "$pid")"
    sleep "$seconds"
    after="$(runtime "$pid")"
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    echo "scale=2; ($after - $before) / 10000000 / $seconds" | bc
}

differences=()
for round in $(seq "$rounds"); do
    closed="$(share jalv "$uri")"
    open="$(share jalv.gtk3 "$uri")"
    difference="$(echo "scale=2; $open - $closed" | bc)"
    differences+=("$difference")
    echo "round $round: jalv without an editor $closed %, jalv.gtk3 with the editor open $open %, difference $difference %"
done
median="$(printf '%s\n' "${differences[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
echo "the open editor at rest: $median % of a core (median of $rounds rounds)"
