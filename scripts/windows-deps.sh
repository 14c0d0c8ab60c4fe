# The libraries a Windows build links that Debian ships no MinGW build of: libpng and libjpeg (JUCE's
# image loading; Debian's JUCE is stripped of its own copies) and libFLAC (the render tool's FLAC
# input). Built static with MinGW-w64 from Debian's own source packages; zlib comes from Debian's
# libz-mingw-w64-dev. Sourced by windows.sh.
#
# The sources are fetched with apt-get through a private apt configuration under the cache folder
# (its own source list, lists and archives): apt checks every file against the signed Release of
# the Debian mirror, and the machine's own apt sources stay as they are. The result is cached in
# ~/.cache/halvortine, made again when the script or the suite changes.

windows_deps_suite="${HALVORTINE_WINDOWS_DEPS_SUITE:-bookworm}"
windows_deps_host=x86_64-w64-mingw32
windows_deps_sources=(libpng1.6 libjpeg-turbo flac)

# windows_deps_prefix: prints the folder (include/, lib/, lib/pkgconfig/) holding the static
# libraries, built first if the cache has none for this script and suite.
windows_deps_prefix ()
{
    local cache="${XDG_CACHE_HOME:-$HOME/.cache}/halvortine"
    local key
    key="$(cat "${BASH_SOURCE[0]}" | sha256sum | cut -c1-12)"
    local prefix="$cache/mingw-deps-$windows_deps_suite-$key"

    if [ ! -f "$prefix/.complete" ]; then
        rm -rf "$cache"/mingw-deps-*
        echo "Building the Windows libraries from Debian's sources (cached in $prefix)" >&2
        windows_deps_build "$prefix" "$cache/mingw-sources-$windows_deps_suite" >&2
        touch "$prefix/.complete"
    fi

    echo "$prefix"
}

windows_deps_fetch ()
{
    local sources="$1"
    local apt="$sources/apt"
    mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts" "$apt/preferences"
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$debian_mirror" "$windows_deps_suite" > "$apt/parts/debian.sources"

    local options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt/parts"
                   -o "Dir::Etc::PreferencesParts=$apt/preferences" -o "Dir::State::Lists=$apt/lists"
                   -o "Dir::Cache::Archives=$apt/archives" -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
                   -o "APT::Sandbox::User=root")
    apt-get "${options[@]}" -qq update
    (cd "$sources" && apt-get "${options[@]}" -qq source "${windows_deps_sources[@]}")
}

windows_deps_build ()
{
    local prefix="$1" sources="$2"
    local jobs
    jobs="$(nproc 2>/dev/null || echo 2)"

    rm -rf "$sources" "$prefix"
    mkdir -p "$sources" "$prefix"
    windows_deps_fetch "$sources"

    local toolchain="$halvortine_root/cmake/toolchains/mingw-w64-x86_64.cmake"
    local cmake_common=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
                        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
                        -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)

    # libpng: static only, against MinGW's zlib.
    local png
    png="$(find "$sources" -maxdepth 1 -type d -name 'libpng1.6-*' | sed -n 1p)"
    cmake -S "$png" -B "$sources/build-png" "${cmake_common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
          -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF -DSKIP_INSTALL_PROGRAMS=ON
    cmake --build "$sources/build-png" -j "$jobs"
    cmake --install "$sources/build-png"

    # libjpeg-turbo: static, without the SIMD code (it needs nasm) and the TurboJPEG API. JUCE's
    # loader also includes jpegint.h, which only a full installation copies.
    local jpeg
    jpeg="$(find "$sources" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | sed -n 1p)"
    cmake -S "$jpeg" -B "$sources/build-jpeg" "${cmake_common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
          -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
    cmake --build "$sources/build-jpeg" -j "$jobs"
    cmake --install "$sources/build-jpeg"
    cp "$jpeg/jpegint.h" "$prefix/include/"
    # Its Windows jconfig.h leaves out the boolean type when windows.h came first (which declares
    # one of its own, the same unsigned char); JUCE includes the library inside a namespace of its
    # own after windows.h and expects the type there.
    sed -i 's|^#ifndef __RPCNDR_H__ .*$|#if 1|' "$prefix/include/jconfig.h"

    # libFLAC: the C library only, static, no Ogg container.
    local flac
    flac="$(find "$sources" -maxdepth 1 -type d -name 'flac-*' | sed -n 1p)"
    cmake -S "$flac" -B "$sources/build-flac" "${cmake_common[@]}" -DWITH_OGG=OFF -DBUILD_CXXLIBS=OFF \
          -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF \
          -DINSTALL_PKGCONFIG_MODULES=ON -DWITH_STACK_PROTECTOR=OFF
    cmake --build "$sources/build-flac" -j "$jobs"
    cmake --install "$sources/build-flac"
    # Its headers declare every function imported from a DLL unless told the library is static.
    sed -i 's|^Cflags: \(.*\)$|Cflags: \1 -DFLAC__NO_DLL|' "$prefix/lib/pkgconfig/flac.pc"

    # Only the folders a build reads are kept.
    rm -rf "$prefix/bin" "$prefix/share"
}
