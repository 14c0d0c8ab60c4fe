#!/usr/bin/env bash
# The Windows Standalone app under Wine on the display: it starts, opens its window with the whole
# editor in it, draws it (not a blank window), and draws it again when a knob is dragged (Wine
# never signals the display's vertical blank, which JUCE's Windows windows paint on). Leaves a
# screenshot of the screen at SCREENSHOT, and one after the drag beside it.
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

# Drag the Time knob (centred at 95, 350 in the editor) up by 60 pixels, as a user does, then look
# again a tenth of a second after letting go: the knob's arc and its value box have changed.
left=$X top=$((Y + HEIGHT - 505))
xdotool mousemove "$((left + 95))" "$((top + 350))" mousedown 1
for step in 1 2 3 4 5 6; do
    xdotool mousemove "$((left + 95))" "$((top + 350 - 10 * step))"
    sleep 0.05
done
xdotool mouseup 1
sleep 0.1
after="${screenshot%.png}-after-drag.png"
import -window root "$after"
changed="$(compare -metric AE -extract "120x140+$((left + 35))+$((top + 290))" "$screenshot" "$after" null: 2>&1 || true)"
echo "pixels changed around the Time knob after the drag: $changed (screenshot $after)"
if ! [ "${changed%%.*}" -gt 200 ] 2> /dev/null; then
    echo "error: the window still shows the knob from before the drag" >&2
    exit 1
fi
