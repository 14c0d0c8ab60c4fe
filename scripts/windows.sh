#!/usr/bin/env bash
# Halvortine for Windows (x86-64), cross-built with MinGW-w64 against Debian's JUCE, run under Wine.
# Run on its own (as root: it makes a throw-away Debian root) it builds the VST3 bundle, the
# Standalone app and halvortine-render.exe and packs them into build-windows/package/: the installer
# (NSIS) and a plain zip. test.sh sources it for its windows stage, which also runs the Windows tests
# under Wine and tries the installer.
#
# The build always runs in a throw-away Debian 12 root (JUCE 7.0.5, MinGW-w64 12, Wine 8), whatever
# release the machine runs: JUCE 8 refuses MinGW outright, and one toolchain everywhere gives the
# same artefacts on every build machine. The root is cached like the others (scripts/debian-root.sh);
# build-windows/ and the project's cache folder (the Windows libraries, the Wine prefix, a ccache
# of its own) are bound into it, so repeated builds are incremental.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/debian-root.sh"
source "$(dirname "${BASH_SOURCE[0]}")/windows-deps.sh"

# What the machine itself needs; everything else is in the root.
windows_packages=(mmdebstrap)
windows_suite=bookworm
# The build root: the cross toolchain and NSIS, all that a user's Windows build needs.
windows_build_root_packages=("${build_packages[@]}" ccache dpkg-dev g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                             libz-mingw-w64-dev nsis zip)
# The test root adds Wine, the Windows tests' display tools, and what a native build of the render
# tests needs (they drive halvortine-render.exe as they drive the Linux tool).
windows_test_root_packages=("${build_packages[@]}" ccache dpkg-dev g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                            libz-mingw-w64-dev wine wine64 nsis zip unzip googletest libgtest-dev liblilv-dev libxtst-dev
                            xvfb xauth xdotool imagemagick)
windows_build="$halvortine_root/build-windows"
windows_toolchain="$halvortine_root/cmake/toolchains/mingw-w64-x86_64.cmake"

# Wine keeps its Windows in a prefix of the project's cache, made once; no dialogs (no .NET or
# browser engine offered for download), no debug chatter.
export WINEPREFIX="${HALVORTINE_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/halvortine/wine}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# windows_in_root build|test COMMAND: runs COMMAND (bash, with this script's functions) at /src in a
# fresh copy of the Windows build root or of the test root. A user's own JUCE folder
# (HALVORTINE_JUCE_DIR) is bound in at /juce.
windows_in_root ()
{
    local kind="$1" command="$2" tarball binds=("$root_cache:/root/.cache/halvortine" "$windows_build:/src/build-windows")
    if [ -n "${HALVORTINE_JUCE_DIR:-}" ]; then
        binds+=("$(cd "$HALVORTINE_JUCE_DIR" && pwd):/juce")
        command="export HALVORTINE_JUCE_DIR=/juce && $command"
    fi
    if [ "$kind" = test ]; then
        tarball="$(debian_root_tarball "$windows_suite" windows "${windows_test_root_packages[@]}")"
    else
        tarball="$(debian_root_tarball "$windows_suite" windows-build "${windows_build_root_packages[@]}")"
    fi
    mkdir -p "$windows_build"
    # The packages' file times: the last commit's (the root's copy has no history), or the caller's.
    local epoch="${SOURCE_DATE_EPOCH:-$(git -C "$halvortine_root" log -1 --format=%ct 2> /dev/null || date +%s)}"
    in_debian_root "$tarball" "export SOURCE_DATE_EPOCH=$epoch && HALVORTINE_PROBE='${HALVORTINE_PROBE:-}' && source scripts/windows.sh && $command" \
        "${binds[@]}"
}

# Inside the root: compiles through a ccache of its own in the project's cache folder.
windows_cache_options ()
{
    export CCACHE_DIR=/root/.cache/halvortine/ccache-windows CCACHE_BASEDIR=/src CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=4G
    windows_options=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "${cmake_juce_options[@]}")
}

windows_wine_prefix ()
{
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$(dirname "$WINEPREFIX")"
        wineboot --init > /dev/null 2>&1
        wineserver --wait
    fi
}

# windows_configure [CMAKE_OPTION...]: configures build-windows. In a subshell of its own: its
# pkg-config settings are for Windows only.
windows_configure ()
(
    local prefix juce_dir
    prefix="$(windows_deps_prefix)"
    juce_dir="$(dirname "$(dpkg -L juce-modules-source | grep '/JUCEConfig.cmake$' | sed -n 1p)")"

    # CMake keeps what pkg-config answered: a build folder made against other libraries starts over.
    if ! grep -qxF "HALVORTINE_MINGW_LIBS:PATH=$prefix" "$windows_build/CMakeCache.txt" 2> /dev/null; then
        rm -f "$windows_build/CMakeCache.txt"
    fi

    # pkg-config answers for Windows: the libraries built from Debian's sources, MinGW's zlib.
    export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig"
    cmake -S "$halvortine_root" -B "$windows_build" -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" \
          -DHALVORTINE_MINGW_LIBS="$prefix" -DJUCE_DIR="$juce_dir" -DCMAKE_BUILD_TYPE=Release "$@"
)

# windows_build_all [CMAKE_OPTION...]: configures and builds build-windows.
windows_build_all ()
{
    windows_configure "$@"
    cmake --build "$windows_build" --parallel "$build_jobs"
}

# windows_package: the installer and the zip from the built artefacts, into build-windows/package.
windows_package ()
{
    local version artefacts out files
    version="$(sed -n 's/^project (Halvortine VERSION \([0-9.]*\).*/\1/p' "$halvortine_root/CMakeLists.txt")"
    artefacts="$windows_build/Halvortine_artefacts/Release"
    out="$windows_build/package"
    files="$out/Halvortine-$version-win64"
    rm -rf "$out"
    mkdir -p "$files"

    # The four artefacts as they install, with the licence and a read-me, for the installer and
    # for users who place them by hand from the zip. One time on every file and the zip's entries
    # in one order, without the build machine's owners: every build machine packs the same bytes.
    cp -r "$artefacts/VST3/Halvortine.vst3" "$artefacts/CLAP/Halvortine.clap" "$artefacts/Standalone/Halvortine.exe" \
          "$windows_build/tools/halvortine-render.exe" "$files/"

    # Shipped without their symbol tables and debug sections: about half the size, the same code.
    local binary
    while IFS= read -r -d '' binary; do
        x86_64-w64-mingw32-strip --strip-all "$binary"
    done < <(find "$files" -type f \( -name '*.exe' -o -name '*.vst3' -o -name '*.clap' \) -print0)

    # The licence and a read-me beside them, in Windows' line endings for Notepad.
    sed 's/$/\r/' "$halvortine_root/LICENSE" > "$files/LICENSE.txt"
    sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$halvortine_root/packaging/windows/README.txt" > "$files/README.txt"
    find "$files" -exec touch -h -d "@${SOURCE_DATE_EPOCH:-0}" {} +

    makensis -V2 -DVERSION="$version" -DFILES="$files" \
             -DOUTFILE="$out/Halvortine-$version-win64-setup.exe" "$halvortine_root/packaging/windows/halvortine.nsi"
    (cd "$out" && find "Halvortine-$version-win64" | LC_ALL=C sort | TZ=UTC zip -qX "Halvortine-$version-win64.zip" -@)
    rm -rf "$files"
    echo "Windows packages: $(ls "$out")"
}

# Inside the root: what a user's build does.
windows_build_and_package ()
{
    windows_cache_options
    # Without the tests, also where the test stage built them in this folder before.
    windows_build_all "${user_options[@]}" "${windows_options[@]}" -DHALVORTINE_BUILD_TESTS=OFF
    windows_package
}

# Inside the root, the test stage: the render tests built natively (they drive the .exe), the
# Windows build with its tests under Wine on a virtual display, then the installer in a fresh Wine
# prefix and the zip.
windows_build_and_test ()
{
    windows_cache_options
    local native="$windows_build/native-render-tests"

    if [ -n "${HALVORTINE_PROBE:-}" ]; then
        windows_configure "${strict_options[@]}" "${windows_options[@]}" -DHALVORTINE_BUILD_TESTS=ON
        probe_first_file "$windows_build"
        return 0
    fi

    cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DHALVORTINE_BUILD_TESTS=ON -DHALVORTINE_LTO=OFF \
          "${strict_options[@]}" "${windows_options[@]}"
    cmake --build "$native" --parallel "$build_jobs" --target halvortine_render_tests

    windows_wine_prefix
    windows_build_all "${strict_options[@]}" "${windows_options[@]}" -DHALVORTINE_BUILD_TESTS=ON \
        -DHALVORTINE_NATIVE_RENDER_TESTS="$native/tests/halvortine_render_tests"
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "$windows_build" --output-on-failure --no-tests=error

    windows_package
    local version
    version="$(sed -n 's/^project (Halvortine VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
    bash tests/CheckWindowsInstaller.sh "$windows_build/package/Halvortine-$version-win64-setup.exe" "$version"
    local listing entry
    listing="$(unzip -l "$windows_build/package/Halvortine-$version-win64.zip")"
    for entry in Halvortine.vst3/Contents/x86_64-win/Halvortine.vst3 Halvortine.clap Halvortine.exe halvortine-render.exe LICENSE.txt README.txt; do
        if ! grep -q "Halvortine-$version-win64/$entry\$" <<< "$listing"; then
            echo "error: the zip holds no $entry" >&2
            return 1
        fi
    done
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "error: the Windows build runs in a throw-away Debian 12 root, which only root can make: run it with sudo" >&2
        exit 1
    fi
    install_packages "${windows_packages[@]}"
    windows_in_root build windows_build_and_package
fi
