# Halvortine for 64-bit ARM Linux (arm64: Raspberry Pi 4/5 and the LV2 boxes built on them), cross-built
# on an amd64 machine with Debian's aarch64 toolchain against Debian's arm64 libraries, and tested
# under qemu-user. The arm64 libraries come in as dpkg's foreign architecture inside a throw-away
# Debian root (scripts/debian-root.sh), never on the machine itself. Sourced by test.sh (stage arm64).

# What the cross build and its tests need in the root: the build machine's tools and JUCE (its
# CMake functions and juceaide run on amd64), the cross compiler and qemu, and the arm64 libraries
# the plug-in, the render tool and the tests link, lilv's tools among them; pkgconf:arm64 for the
# aarch64-linux-gnu-pkg-config that a Debian cross build (debhelper) asks for.
arm64_root_packages=(cmake make g++ pkgconf ccache g++-aarch64-linux-gnu juce-modules-source dpf-source qemu-user lv2-dev
                     libx11-dev libflac-dev fonts-dejavu-core build-essential dpkg-dev debhelper lintian file desktop-file-utils
                     man-db bsdextrautils
                     libc6:arm64 libstdc++6:arm64 libx11-dev:arm64 libfreetype-dev:arm64 libasound2-dev:arm64
                     libpng-dev:arm64 libjpeg-dev:arm64 zlib1g-dev:arm64 libflac-dev:arm64 liblilv-dev:arm64
                     lilv-utils:arm64 libgtest-dev:arm64 pkgconf:arm64)

# arm64_root_tarball SUITE: the cached root for cross builds against SUITE.
arm64_root_tarball ()
{
    local suite="$1" extra=()
    # JUCE 8 (Debian 13 on) looks for FreeType only together with fontconfig.
    [ "$suite" = bookworm ] || extra=(libfontconfig-dev:arm64)
    root_architectures=amd64,arm64 debian_root_tarball "$suite" cross-arm64 "${arm64_root_packages[@]}" "${extra[@]}"
}

# arm64_build_and_test: inside the cross root, at /src (compiling through the ccache bound at
# /ccache): the cross build with its tests under qemu, where no display is set (as on an ARM effect
# box).
arm64_build_and_test ()
{
    arm64_configure
    if [ -n "${HALVORTINE_PROBE:-}" ]; then probe_first_file build-arm64; return 0; fi
    cmake --build build-arm64 --parallel "$build_jobs"
    ctest --test-dir build-arm64 --output-on-failure --no-tests=error

    # For the headless check outside: the bundle, and the cases as the arm64 processor renders them.
    mkdir -p /out/bundles
    cp -r build-arm64/Halvortine_artefacts/Release/LV2/Halvortine.lv2 /out/bundles/
    headless_cases "$(command -v qemu-aarch64) build-arm64/tools/halvortine-render" /out/cases
}

# arm64_package: inside a cross root, at /src: the arm64 package for the root's Debian release,
# built with dpkg-buildpackage --host-arch arm64 and checked as a file, then the golden renders
# played through its own halvortine-render; it goes to /out.
arm64_package ()
{
    arm64_cache
    CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache HALVORTINE_HOST_ARCH=arm64 bash scripts/package.sh
    local deb
    deb="$(ls build/package/halvortine_*_arm64.deb)"
    HALVORTINE_EMULATOR="$(command -v qemu-aarch64)" bash tests/CheckPackage.sh "$deb" "$plugin_uri"

    # The package's binaries are the link-time optimised ones that ship; the tests' build is not.
    local shipped
    shipped="$(mktemp -d)"
    dpkg-deb -x "$deb" "$shipped"
    arm64_configure
    cmake --build build-arm64 --parallel "$build_jobs" --target halvortine_render_tests
    HALVORTINE_RENDER_COMMAND="'$(command -v qemu-aarch64)' '$shipped/usr/bin/halvortine-render'" \
        ctest --test-dir build-arm64 --output-on-failure --no-tests=error -R '^RenderCommand\.RendersEveryGoldenCaseBitForBit$'
    rm -rf "$shipped"
    cp "$deb" /out/
}

# The tests' build links without link-time optimisation, which at the emulated tests' size would be
# the longest step; the package links the shipped binaries with it.
arm64_configure ()
{
    arm64_cache
    unset DISPLAY WAYLAND_DISPLAY
    cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
          -DHALVORTINE_BUILD_TESTS=ON -DHALVORTINE_STRICT=ON -DHALVORTINE_LTO=OFF \
          -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
}

arm64_cache ()
{
    export CCACHE_DIR=/ccache CCACHE_BASEDIR=/src CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=4G
}
