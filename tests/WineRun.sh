#!/usr/bin/env bash
# Runs a Windows test program under Wine: WineRun.sh WINE PROGRAM [ARGUMENT...]
# Now and then Wine ends with status 1 before the program has written a line (seen when the build's
# test discovery started it, never reproduced at will). A test program always writes something, so
# a failed run with no output at all is Wine's and is tried again; anything else is the program's.
set -uo pipefail
wine="$1"
shift

status=0
for attempt in 1 2 3; do
    out="$("$wine" "$@")"
    status=$?
    if [ "$status" -eq 0 ] || [ -n "$out" ]; then
        printf '%s\n' "$out"
        exit "$status"
    fi
    echo "WineRun.sh: wine ended with status $status before $1 wrote anything (attempt $attempt of 3)" >&2
    sleep 1
done
exit "$status"
