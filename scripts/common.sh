# Shared by the set-up and test commands: installs Debian packages that are not there yet.

halvortine_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The plug-in's LV2 URI, as hosts, the package checks and the benchmarks look for it.
plugin_uri="https://kelvix.audio/plugins/halvortine"

# install_packages PACKAGE...: apt-get installs the missing ones, as root or through sudo.
install_packages ()
{
    local missing=()
    local package

    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep "install ok installed" > /dev/null; then
            missing+=("$package")
        fi
    done

    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi

    if ! command -v apt-get >/dev/null 2>&1; then
        echo "error: these packages are missing and this is not a Debian system: ${missing[*]}" >&2
        exit 1
    fi

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "error: installing ${missing[*]} needs root, and sudo is not available" >&2
            exit 1
        fi
        sudo=(sudo)
    fi

    echo "Installing: ${missing[*]}"
    apt_get_waiting "${sudo[@]}" apt-get update -qq
    apt_get_waiting "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# apt_get_waiting COMMAND...: runs an apt-get command line; while another package manager holds
# apt's lock (a fresh desktop runs unattended upgrades soon after boot), says so and tries again,
# for up to HALVORTINE_APT_WAIT seconds (default 600), instead of failing at once. Nothing has been
# changed when apt-get stops for its lock, so trying again is safe.
apt_get_waiting ()
{
    local limit="${HALVORTINE_APT_WAIT:-600}" start=$SECONDS said="" errors status
    errors="$(mktemp)"

    while :; do
        status=0
        "$@" 2> "$errors" || status=$?

        if [ "$status" -eq 0 ] || ! grep -q "Could not get lock" "$errors"; then
            cat "$errors" >&2
            rm -f "$errors"
            return "$status"
        fi

        if [ $((SECONDS - start)) -ge "$limit" ]; then
            cat "$errors" >&2
            echo "error: another package manager still holds apt's lock after ${limit} s; try again when it is done" >&2
            rm -f "$errors"
            return "$status"
        fi

        if [ -z "$said" ]; then
            # apt names the holder: "It is held by process 1234 (unattended-upgr)".
            echo "Waiting for another package manager to finish (at most ${limit} s): $(grep -o -m 1 "held by process.*" "$errors")" >&2
            said=yes
        fi

        sleep 5
    done
}

# machine_debian_mirror: the mirror the machine's apt fetches Debian's main archive from (a company's
# own mirror or proxy, say), or Debian's redirector where apt names none.
machine_debian_mirror ()
{
    local mirror=""

    if command -v apt-get >/dev/null 2>&1; then
        # Known by its Release file's label once apt has read it; by its path before that.
        # awk reads to the end: apt-get is never cut off mid-write.
        mirror="$(apt-get indextargets --format '$(REPO_URI) $(LABEL)' 'Identifier: Packages' 2>/dev/null \
                  | awk '$2 == "Debian" && found == "" { found = $1 } END { print found }' || true)"
        if [ -z "$mirror" ]; then
            mirror="$(apt-get indextargets --format '$(REPO_URI)' 'Identifier: Packages' 2>/dev/null \
                      | awk '/\/debian\/$/ && found == "" { found = $1 } END { print found }' || true)"
        fi
    fi

    mirror="${mirror%/}"
    echo "${mirror:-http://deb.debian.org/debian}"
}

# Where the throw-away Debian roots and Debian's source packages come from, unless the user names
# another mirror.
debian_mirror="${HALVORTINE_DEBIAN_MIRROR:-$(machine_debian_mirror)}"

# The build needs only these; juce-modules-source brings the ALSA, FreeType and image libraries, lv2-dev
# the LV2 headers our own LV2 glue is written against, dpf-source the CLAP headers of our CLAP glue.
# Without a font JUCE silently draws no text.
build_packages=(cmake make g++ pkgconf juce-modules-source lv2-dev dpf-source libx11-dev fonts-dejavu-core)

# Options shared by both commands; HALVORTINE_JUCE_DIR points the build at another JUCE (e.g. JUCE 8).
cmake_juce_options=()
if [ -n "${HALVORTINE_JUCE_DIR:-}" ]; then
    cmake_juce_options+=("-DHALVORTINE_JUCE_DIR=${HALVORTINE_JUCE_DIR}")
fi

build_jobs="$(nproc 2>/dev/null || echo 2)"

# The tests and CI build with warnings as errors, where the compiler is known; a user's build
# (setup.sh, package.sh) only warns, so a newer compiler than we tested never stops it.
strict_options=(-DHALVORTINE_STRICT=ON)
user_options=(-DHALVORTINE_STRICT=OFF)

# probe_first_file BUILD_FOLDER: after a stage has configured its build, compiles one file of the
# plug-in's own that includes JUCE's headers: the stage's compiler, flags and JUCE agree. Probe runs
# (HALVORTINE_PROBE set) stop each build stage there, so another release's machine can try every
# stage in little time.
probe_first_file ()
{
    # Make's rule for one object file; a Windows build names its objects .obj.
    local object=source/plugin/PluginProcessor.cpp.o
    if grep -q '^source/plugin/PluginProcessor\.cpp\.obj:' "$1/Makefile"; then
        object+=bj
    fi
    cmake --build "$1" --target "$object"
    echo "probe: $1 configures and compiles source/plugin/PluginProcessor.cpp"
}
