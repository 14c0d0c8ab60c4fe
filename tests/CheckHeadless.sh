#!/bin/bash
# The LV2 bundle on a headless box: run as root inside a throw-away root that holds lilv's tools and
# no window system, font or image library. lv2info must list the plug-in, and lv2apply must render
# each case to the same samples, bit for bit, as the plug-in's processor rendered them elsewhere.
#   CheckHeadless.sh BUNDLES_DIR CASES_DIR PLUGIN_URI [EMULATOR]
# CASES_DIR holds in.wav, and per case NAME.controls (lv2apply's "-c SYMBOL VALUE" arguments, one
# line) and NAME.wav (the processor's render). EMULATOR (qemu-aarch64) runs another architecture's tools.
set -euo pipefail

bundles="$1" cases="$2" uri="$3" emulator="${4:-}"
failures=0
fail () { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# What a headless box does not have: the libraries the editor needs.
mapfile -t gui_libraries < <(find / -xdev \( -name 'libX11.so*' -o -name 'libfreetype.so*' -o -name 'libpng16.so*' \
                                         -o -name 'libjpeg.so*' -o -name 'libxcb.so*' \) -print)
if [ ${#gui_libraries[@]} -gt 0 ]; then
    fail "the root is not headless: ${gui_libraries[*]}"
fi

export LV2_PATH="$bundles"
unset DISPLAY WAYLAND_DISPLAY

if ! $emulator /usr/bin/lv2info "$uri" > /tmp/lv2info.txt; then
    fail "lv2info cannot read $uri"
elif ! grep -F "Name:" /tmp/lv2info.txt > /dev/null; then
    fail "lv2info lists no name for $uri"
fi

# The samples of a WAV file: the data chunk's bytes (the headers differ between writers).
samples ()
{
    local file="$1" offset size
    offset="$(grep -abo 'data' "$file" | sed -n 1p | cut -d: -f1)"
    size="$(od -An -tu4 -j "$((offset + 4))" -N4 "$file" | tr -d ' ')"
    dd if="$file" iflag=skip_bytes,count_bytes skip="$((offset + 8))" count="$size" bs=65536 status=none
}

count=0
for controls in "$cases"/*.controls; do
    name="$(basename "$controls" .controls)"
    output="/tmp/$name.wav"
    read -r -a arguments < "$controls"
    count=$((count + 1))

    if ! $emulator /usr/bin/lv2apply -i "$cases/in.wav" -o "$output" "${arguments[@]}" "$uri"; then
        fail "$name: lv2apply failed"
        continue
    fi

    if ! cmp -s <(samples "$output") <(samples "$cases/$name.wav"); then
        fail "$name: lv2apply's samples differ from the processor's"
    fi
done

[ "$count" -gt 0 ] || fail "no cases in $cases"
[ "$failures" -eq 0 ] || exit 1
echo "headless: lv2info lists $uri; lv2apply rendered $count cases bit for bit, with no window system, font or image library"
