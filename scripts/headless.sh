# The LV2 bundle where a headless effect box or server runs it (sourced by test.sh): a throw-away root
# with lilv's tools and nothing of a desktop (scripts/debian-root.sh), where the DSP binary must load
# and render what the processor renders. The arm64 root runs the arm64 tools under qemu.

# headless_cases RENDER_COMMAND FOLDER: the input and each case's render by the plug-in's processor,
# one frame per block as lv2apply runs it, and the case's port values as lv2apply's arguments.
headless_cases ()
{
    local render="$1" folder="$2"
    rm -rf "$folder"
    mkdir -p "$folder"
    $render --demo "$folder/in.wav" --set mix=0 --tail 0 --float > /dev/null

    # A case per line: its name, then its parameter settings.
    local name settings setting arguments sets
    while read -r name settings; do
        arguments="" sets=()
        for setting in $settings; do
            arguments+="-c ${setting%%=*} ${setting#*=} "
            sets+=(--set "$setting")
        done
        echo "$arguments" > "$folder/$name.controls"
        $render "$folder/in.wav" "$folder/$name.wav" "${sets[@]}" --block 1 --tail 0 --float > /dev/null
    done <<'CASES'
defaults mix=0.35
slap-back time=120 feedback=0.15 mix=0.25 lpf=10000
dub-echo time=750 feedback=0.7 mix=0.45 lpf=3500
between-steps time=87.504 feedback=0.6215 mix=0.5 lpf=3000.4
longest time=2000 feedback=0.95 mix=1 lpf=1000
shortest time=1 feedback=0 mix=0.5 lpf=18000
bypassed bypass=1 time=300 mix=1
CASES
}

# headless_check SUITE ARCH BUNDLE_DIR CASES_DIR: the check in a headless root of SUITE for ARCH: lilv's
# tools and the C++ runtime (which the native root has already), as on any box that runs C++ plug-ins.
headless_check ()
{
    local suite="$1" arch="$2" bundle="$3" cases="$4" tarball emulator=""
    if [ "$arch" = arm64 ]; then
        tarball="$(root_architectures=amd64,arm64 debian_root_tarball "$suite" headless-arm64 lilv-utils:arm64 libstdc++6:arm64 qemu-user)"
        emulator=/usr/bin/qemu-aarch64
    else
        tarball="$(debian_root_tarball "$suite" headless lilv-utils)"
    fi
    in_debian_root "$tarball" "bash tests/CheckHeadless.sh /bundles /cases $plugin_uri $emulator" \
        "$(dirname "$bundle"):/bundles" "$cases:/cases"
}
