#!/usr/bin/env bash
# Checks the Debian package as a user's system would meet it: its file list, lintian, the LV2 URI
# found by lilv in an unpacked copy, and the desktop entry.   tests/CheckPackage.sh PACKAGE.deb LV2_URI
# A package for another architecture (arm64) runs lilv's tools through HALVORTINE_EMULATOR (qemu-aarch64).
set -euo pipefail

deb="$1"
uri="$2"
emulator="${HALVORTINE_EMULATOR:-}"
# The processor folder JUCE names inside a VST3 bundle, for the package's architecture.
case "$(dpkg-deb --field "$deb" Architecture)" in
    arm64) machine=aarch64 ;;
    *) machine=x86_64 ;;
esac
failures=0
fail () { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

echo "--- $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

# The file list: exactly what a system-wide install promises, nothing from the build.
expected_files=(
    ./usr/bin/halvortine
    ./usr/bin/halvortine-render
    ./usr/lib/clap/Halvortine.clap
    ./usr/lib/lv2/Halvortine.lv2/dsp.ttl
    ./usr/lib/lv2/Halvortine.lv2/libHalvortine.so
    ./usr/lib/lv2/Halvortine.lv2/libHalvortineUI.so
    ./usr/lib/lv2/Halvortine.lv2/manifest.ttl
    ./usr/lib/lv2/Halvortine.lv2/presets.ttl
    ./usr/lib/lv2/Halvortine.lv2/ui.ttl
    "./usr/lib/vst3/Halvortine.vst3/Contents/$machine-linux/Halvortine.so"
    ./usr/share/applications/halvortine.desktop
    ./usr/share/doc/halvortine/changelog.gz
    ./usr/share/doc/halvortine/copyright
    ./usr/share/icons/hicolor/scalable/apps/halvortine.svg
    ./usr/share/man/man1/halvortine-render.1.gz
    ./usr/share/man/man1/halvortine.1.gz
)
# JUCE 8 (Debian 13) also writes the VST3 module's description for hosts that scan without loading
# it (moduleinfo.json, VST3 SDK 3.7.5 on); JUCE 7 (Debian 12) does not. Where JUCE wrote it, it is
# shipped and names the plug-in (checked below, unpacked).
moduleinfo=./usr/lib/vst3/Halvortine.vst3/Contents/Resources/moduleinfo.json
if dpkg-deb --contents "$deb" | awk '{ print $6 }' | grep -xF "$moduleinfo" > /dev/null; then
    expected_files+=("$moduleinfo")
fi
actual="$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)"
wanted="$(printf '%s\n' "${expected_files[@]}" | sort)"
if [ "$actual" != "$wanted" ]; then
    fail "file list differs from the expected one:"
    diff <(echo "$wanted") <(echo "$actual") >&2 || true
fi

depends="$(dpkg-deb --field "$deb" Depends)"
for library in libc6 libstdc++6 libasound2 libfreetype6 libx11-6; do
    case "$depends" in
        *"$library"*) ;;
        *) fail "Depends lacks $library: $depends" ;;
    esac
done

# lintian: no error and no warning. A lintian that did not run says nothing, which is no pass.
if ! command -v lintian > /dev/null; then
    fail "lintian is not installed"
else
    lintian_report="$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)"
    echo "$lintian_report"
    if echo "$lintian_report" | grep '^[EW]:' > /dev/null; then
        fail "lintian reports errors or warnings"
    fi
fi

# Unpacked into a scratch root: an LV2 host finds the plug-in there, and the menu entry is valid.
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"

if ! LV2_PATH="$root/usr/lib/lv2" $emulator "$(command -v lv2ls)" | grep -x "$uri" > /dev/null; then
    fail "lv2ls does not find $uri in the unpacked package"
fi

if [ -f "$root/${moduleinfo#./}" ] && ! grep -q '"Halvortine"' "$root/${moduleinfo#./}"; then
    fail "the VST3 bundle's moduleinfo.json does not name Halvortine"
fi

if ! desktop-file-validate "$root/usr/share/applications/halvortine.desktop"; then
    fail "the desktop entry does not validate"
fi

exec_name="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$root/usr/share/applications/halvortine.desktop")"
icon_name="$(sed -n 's/^Icon=//p' "$root/usr/share/applications/halvortine.desktop")"
[ -x "$root/usr/bin/$exec_name" ] || fail "the desktop entry starts $exec_name, which the package does not hold"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] || fail "the desktop entry's icon $icon_name is missing"

$emulator "$root/usr/bin/halvortine-render" --list > /dev/null || fail "the packaged halvortine-render does not run"

# Each command has its manual page, and every option the command accepts is in it.
for page in halvortine halvortine-render; do
    if ! LC_ALL=C man -l "$root/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep "NAME" > /dev/null; then
        fail "the manual page of $page does not render"
    fi
done
man_text="$(LC_ALL=C man -l "$root/usr/share/man/man1/halvortine-render.1.gz" 2>/dev/null | col -b || true)"
# A wrong option makes the command list the right ones (and exit 2, which is expected here).
options="$( ($emulator "$root/usr/bin/halvortine-render" --nonsense 2>&1 || true) | sed -n 's/.*(valid: \(.*\))/\1/p' | tr -d ',')"
[ -n "$options" ] || fail "halvortine-render no longer lists its options when given a wrong one; the manual check has nothing to check"
for option in $options; do
    case "$man_text" in
        *"$option"*) ;;
        *) fail "halvortine-render's manual page does not mention $option" ;;
    esac
done

if [ "$failures" -ne 0 ]; then
    echo "package check: $failures failure(s)" >&2
    exit 1
fi
echo "package check: passed"
