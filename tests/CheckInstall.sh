#!/usr/bin/env bash
# Installs the package into a fresh Debian root as a user does (apt, dependencies from Debian),
# checks what the user then finds, removes it again and checks that nothing of it is left. Run as
# root inside that root.   tests/CheckInstall.sh PACKAGE.deb LV2_URI
# A package for another architecture (arm64, installed multiarch with its dependencies) runs its
# programs through HALVORTINE_EMULATOR (qemu-aarch64).
set -euo pipefail

deb="$1"
uri="$2"
emulator="${HALVORTINE_EMULATOR:-}"
case "$(dpkg-deb --field "$deb" Architecture)" in
    arm64) machine=aarch64 ;;
    *) machine=x86_64 ;;
esac
failures=0
fail () { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

echo "--- installing $(basename "$deb") on Debian $(cat /etc/debian_version)"
apt-get update -qq
apt-get install -y -qq --no-install-recommends "$deb" > /tmp/install.log 2>&1 || { cat /tmp/install.log; fail "apt could not install the package"; exit 1; }

files="$(dpkg -L halvortine | while read -r path; do [ -d "$path" ] || echo "$path"; done)"

lv2ls | grep -x "$uri" > /dev/null || fail "lv2ls does not find $uri once installed"
[ -f "/usr/lib/vst3/Halvortine.vst3/Contents/$machine-linux/Halvortine.so" ] || fail "the VST3 bundle is not in /usr/lib/vst3"
command -v halvortine > /dev/null || fail "halvortine is not on the PATH"

if $emulator /usr/bin/halvortine-render --demo /tmp/demo.wav --preset "Dub Echo" > /tmp/render.log 2>&1; then
    [ -s /tmp/demo.wav ] || fail "halvortine-render wrote no demo"
else
    cat /tmp/render.log
    fail "the installed halvortine-render does not render its demo"
fi

for page in halvortine halvortine-render; do
    man -w "$page" > /dev/null 2>&1 || fail "man $page finds no manual page"
done

echo "--- removing"
apt-get remove --purge -y -qq halvortine > /tmp/remove.log 2>&1 || { cat /tmp/remove.log; fail "apt could not remove the package"; }
dpkg-query -W -f='${Status}' halvortine 2> /dev/null | grep "install ok installed" > /dev/null && fail "the package is still installed"

left="$(for path in $files; do [ -e "$path" ] && echo "$path"; done || true)"
[ -z "$left" ] || fail "files left behind after removal: $left"
lv2ls | grep -x "$uri" > /dev/null && fail "lv2ls still finds $uri after removal"

if [ "$failures" -ne 0 ]; then
    echo "install check: $failures failure(s)" >&2
    exit 1
fi
echo "install check: installed, used and removed cleanly"
