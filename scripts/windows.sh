#!/usr/bin/env bash
# Halvortine for Windows (x86-64), cross-built on Debian with MinGW-w64 against Debian's JUCE, run
# under Wine. Run on its own it builds the VST3 bundle, the Standalone app and halvortine-render.exe
# and packs them into build-windows/package/: the installer (NSIS) and a plain zip. test.sh sources
# it for its windows stage, which also runs the Windows tests under Wine and tries the installer.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/windows-deps.sh"

windows_packages=(cmake make pkgconf juce-modules-source g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                  libz-mingw-w64-dev wine wine64 nsis zip unzip googletest xvfb xauth xdotool imagemagick fonts-dejavu-core)
windows_build="$halvortine_root/build-windows"
windows_toolchain="$halvortine_root/cmake/toolchains/mingw-w64-x86_64.cmake"

# Wine keeps its Windows in a prefix of the project's cache, made once; no dialogs (no .NET or
# browser engine offered for download), no debug chatter.
export WINEPREFIX="${HALVORTINE_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/halvortine/wine}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

windows_wine_prefix ()
{
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$(dirname "$WINEPREFIX")"
        wineboot --init > /dev/null 2>&1
        wineserver --wait
    fi
}

# windows_build_all [CMAKE_OPTION...]: configures and builds build-windows. In a subshell of its own:
# its pkg-config settings are for Windows only and must not reach the stages after it.
windows_build_all ()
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
          -DHALVORTINE_MINGW_LIBS="$prefix" -DJUCE_DIR="$juce_dir" -DCMAKE_BUILD_TYPE=Release \
          "${cmake_juce_options[@]}" "$@"
    cmake --build "$windows_build" --parallel "$build_jobs"
)

# windows_package: the installer and the zip from the built artefacts, into build-windows/package.
windows_package ()
{
    local version artefacts out
    version="$(sed -n 's/^project (Halvortine VERSION \([0-9.]*\).*/\1/p' "$halvortine_root/CMakeLists.txt")"
    artefacts="$windows_build/Halvortine_artefacts/Release"
    out="$windows_build/package"
    rm -rf "$out"
    mkdir -p "$out/Halvortine-$version-win64"

    makensis -V2 -DVERSION="$version" -DARTEFACTS="$artefacts" -DRENDER="$windows_build/tools/halvortine-render.exe" \
             -DLICENCE="$halvortine_root/LICENSE" -DOUTFILE="$out/Halvortine-$version-win64-setup.exe" \
             "$halvortine_root/packaging/windows/halvortine.nsi"

    # The zip: the three artefacts as they install, for users who place them by hand.
    cp -r "$artefacts/VST3/Halvortine.vst3" "$artefacts/Standalone/Halvortine.exe" \
          "$windows_build/tools/halvortine-render.exe" "$out/Halvortine-$version-win64/"
    (cd "$out" && zip -qr "Halvortine-$version-win64.zip" "Halvortine-$version-win64")
    rm -rf "$out/Halvortine-$version-win64"
    echo "Windows packages: $(ls "$out")"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    install_packages "${windows_packages[@]}"
    windows_build_all "${user_options[@]}"
    windows_package
fi
