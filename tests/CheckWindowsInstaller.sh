#!/usr/bin/env bash
# The Windows installer as a user runs it, silently, in a fresh Wine prefix: everything lands where
# Windows hosts and users look (the VST3 bundle in the common VST3 folder, the CLAP plug-in in the
# common CLAP folder, the app and the render
# tool under Program Files with the licence and the read-me, a Start-menu entry, an entry in Apps &
# Features with its size), the binaries are stripped, the installed render tool runs, and the
# uninstaller takes all of it away again.
#   CheckWindowsInstaller.sh Halvortine-<version>-win64-setup.exe VERSION
set -euo pipefail
installer="$1" version="$2"

WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/halvortine-wine.XXXXXX")"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2> /dev/null || true; rm -rf "$WINEPREFIX"' EXIT
wineboot --init > /dev/null 2>&1
wineserver --wait

drive="$WINEPREFIX/drive_c"
vst3="$drive/Program Files/Common Files/VST3/Halvortine.vst3/Contents/x86_64-win/Halvortine.vst3"
clap="$drive/Program Files/Common Files/CLAP/Halvortine.clap"
app="$drive/Program Files/Kelvix/Halvortine"
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Halvortine.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Halvortine'
failed=0
check () { if ! eval "$2"; then echo "error: $1" >&2; failed=1; fi; }

wine "$installer" /S
wineserver --wait

check "the VST3 bundle is not in the common VST3 folder" '[ -f "$vst3" ]'
check "the CLAP plug-in is not in the common CLAP folder" '[ -f "$clap" ]'
check "the app is not under Program Files" '[ -f "$app/Halvortine.exe" ]'
check "the render tool is not under Program Files" '[ -f "$app/halvortine-render.exe" ]'
check "no uninstaller" '[ -f "$app/Uninstall.exe" ]'
check "no Start-menu entry" '[ -f "$shortcut" ]'
entry="$(wine reg query "$key" 2> /dev/null | tr -d '\r' || true)"
check "no entry in Apps & Features" 'grep -q "DisplayName.*Halvortine" <<< "$entry"'
check "Apps & Features shows another version" 'grep -q "DisplayVersion.*$version" <<< "$entry"'
check "Apps & Features has no uninstall command" 'grep -q "UninstallString.*Uninstall.exe" <<< "$entry"'
check "no licence beside the app" 'grep -q "GNU GENERAL PUBLIC LICENSE" "$app/LICENSE.txt"'
check "no read-me beside the app" 'grep -q "C:.Program Files.Common Files.VST3" "$app/README.txt"'
check "Apps & Features shows no size" 'grep -Eq "EstimatedSize +REG_DWORD +0x[0-9a-f]*[1-9a-f]" <<< "$entry"'
for binary in "$vst3" "$clap" "$app/Halvortine.exe" "$app/halvortine-render.exe"; do
    check "$(basename "$binary") is shipped with its symbols" \
        '! x86_64-w64-mingw32-objdump -t "$binary" | grep "^\[ *[0-9]*\]" > /dev/null'
done
check "the installed render tool does not run" 'wine "$app/halvortine-render.exe" --help 2> /dev/null | grep "halvortine-render" > /dev/null'

wine "$app/Uninstall.exe" /S
# The uninstaller runs a copy of itself from the temporary folder; wait for it to end.
wineserver --wait
sleep 1

check "the VST3 bundle is left after uninstalling" '[ ! -e "$drive/Program Files/Common Files/VST3/Halvortine.vst3" ]'
check "the CLAP plug-in is left after uninstalling" '[ ! -e "$clap" ]'
check "the program folder is left after uninstalling" '[ ! -e "$app" ] && [ ! -e "$drive/Program Files/Kelvix" ]'
check "the Start-menu entry is left after uninstalling" '[ ! -e "$shortcut" ]'
check "the Apps & Features entry is left after uninstalling" '! wine reg query "$key" > /dev/null 2>&1'

[ "$failed" -eq 0 ] && echo "installer: installs where Windows looks, runs, and uninstalls without a trace"
exit "$failed"
