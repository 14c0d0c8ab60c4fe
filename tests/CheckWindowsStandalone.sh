#!/usr/bin/env bash
# The Windows Standalone app under Wine on the display: it starts, opens its window with the whole
# editor in it, and draws it (not a blank window). Leaves a screenshot of the screen at SCREENSHOT.
#   CheckWindowsStandalone.sh Halvortine.exe SCREENSHOT
set -euo pipefail
app="$1" screenshot="$2"
wine="${HALVORTINE_WINE:-wine}"

"$wine" "$app" > /dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2> /dev/null || true; wineserver -k 2> /dev/null || true' EXIT

# The first start in a fresh Wine prefix takes a while.
window=""
for _ in $(seq 1 120); do
    window="$(xdotool search --onlyvisible --name '^Halvortine$' 2> /dev/null | sed -n 1p || true)"
    [ -n "$window" ] && break
    sleep 0.5
done

if [ -z "$window" ]; then
    echo "error: no window named Halvortine appeared within a minute" >&2
    exit 1
fi

# Time to draw the editor; then the window's size and what is in it.
sleep 3
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root "$screenshot"
echo "window $window: ${WIDTH}x${HEIGHT} at ${X},${Y}; screenshot $screenshot"

if [ "$WIDTH" -lt 700 ] || [ "$HEIGHT" -lt 505 ]; then
    echo "error: the window (${WIDTH}x${HEIGHT}) is smaller than the editor (700x505)" >&2
    exit 1
fi

# The editor's area: drawn (many colours), not one flat fill.
colours="$(convert "$screenshot" -crop "700x505+${X}+$((Y + HEIGHT - 505))" +repage -format '%k' info:)"
echo "colours in the editor's area: $colours"
if [ "$colours" -lt 50 ]; then
    echo "error: the editor's area holds only $colours colours: nothing drawn" >&2
    exit 1
fi
