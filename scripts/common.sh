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
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The build needs only these; juce-modules-source brings the ALSA, FreeType and image libraries, lv2-dev
# the LV2 headers our own LV2 glue is written against.
# Without a font JUCE silently draws no text.
build_packages=(cmake make g++ pkgconf juce-modules-source lv2-dev libx11-dev fonts-dejavu-core)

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
    local object=source/PluginProcessor.cpp.o
    if grep -q '^source/PluginProcessor\.cpp\.obj:' "$1/Makefile"; then
        object+=bj
    fi
    cmake --build "$1" --target "$object"
    echo "probe: $1 configures and compiles source/PluginProcessor.cpp"
}
