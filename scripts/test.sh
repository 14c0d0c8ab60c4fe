#!/usr/bin/env bash
# Tests: installs what the tests need, then runs every stage through ctest or the fuzzers:
#   format    clang-format's check of the project's own sources against .clang-format
#   release   the shipped Release build with its tests and benchmarks (soak included)
#   windows   the Windows build (MinGW-w64, cross-built in a throw-away Debian 12 root whatever the
#             machine's release): its tests under Wine, the golden renders through the processor, the
#             VST3 bundle and halvortine-render.exe; the installer and zip, installed silently into a
#             fresh Wine prefix and uninstalled again
#   package   the Debian package (dpkg-buildpackage): file list, lintian, lilv and desktop-entry checks,
#             installed into and removed from a fresh root of this machine's Debian release
#   debian13  the release and package stages again on Debian 13 (JUCE 8, GCC 14), in a throw-away
#             Debian 13 root, then a probe of every other stage there (format in full; each build
#             configured and its first file compiled); on a Debian 13 machine all stages run natively
#   asan      the tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan      the concurrency test under ThreadSanitizer
#   fuzz      short libFuzzer runs (clang) from the committed seed corpus
#   arm64     the arm64 build (Debian's aarch64 cross compiler in a throw-away Debian 12 root with arm64
#             libraries) and its tests under qemu-user, headless
#   arm64-package  (by name only) the arm64 packages for Debian 12 and 13, each checked, its shipped
#             halvortine-render run through the golden renders, installed into a fresh root and removed
# With no arguments all stages but arm64-package run, in that order; name stages to run only those
# (e.g. `scripts/test.sh release`). Each build has its own folder and builds only what it tests.
# With HALVORTINE_PROBE=1 the build stages stop after configuring and compiling their first file.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/debian-root.sh"
source "$(dirname "${BASH_SOURCE[0]}")/windows.sh"
source "$(dirname "${BASH_SOURCE[0]}")/arm64.sh"
source "$(dirname "${BASH_SOURCE[0]}")/headless.sh"
cd "$halvortine_root"

all_stages=(format release windows package debian13 asan tsan fuzz arm64 arm64-package)
# What runs with no stage named (CI): all but arm64-package, whose two cross roots and link-time
# optimised builds CI's 90 minutes have no room for; run it by name before a release.
default_stages=(format release windows package debian13 asan tsan fuzz arm64)
stages=("$@")
if [ ${#stages[@]} -eq 0 ]; then
    stages=("${default_stages[@]}")
fi

for stage in "${stages[@]}"; do
    case " ${all_stages[*]} " in
        *" $stage "*) ;;
        *) echo "error: unknown stage '$stage' (valid: ${all_stages[*]})" >&2; exit 2 ;;
    esac
done

# stage_packages STAGE...: the Debian packages the named stages need beyond the build's.
stage_packages ()
{
    local list=(ccache libgtest-dev libbenchmark-dev xvfb xauth openbox lilv-utils liblilv-dev lv2-dev libx11-dev libxtst-dev)
    local stage
    for stage in "$@"; do
        case "$stage" in
            fuzz) list+=(clang libclang-rt-dev) ;;
            package) list+=(dpkg-dev debhelper lintian desktop-file-utils man-db bsdextrautils mmdebstrap) ;;
            release | debian13 | arm64 | arm64-package) list+=(mmdebstrap) ;;
            windows) list+=("${windows_packages[@]}") ;;
            format) list+=(clang-format) ;;
        esac
    done
    echo "${list[@]}"
}

# shellcheck disable=SC2046 # a list of package names
install_packages "${build_packages[@]}" $(stage_packages "${stages[@]}")
# Repeated builds (CI on the same machine, the stages' own folders) compile through ccache, which
# takes paths inside the project as relative, so a clone elsewhere finds the same cache.
strict_options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Named outright: debhelper gives the package build a HOME of its own, where a default cache would
# start empty every time.
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="$halvortine_root" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-12G}"

suppressions="$halvortine_root/tests/sanitizers"
export ASAN_OPTIONS="detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$suppressions/ubsan.supp"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp"

# ctest under a virtual display when there is no real one: the editor and window tests need one.
run_ctest ()
{
    # A filter that matches nothing, or a build that registered no tests, is a failure, not a pass.
    if [ -z "${DISPLAY:-}" ]; then
        # Room for an editor at twice its size beside the host's own part of the window.
        xvfb-run -a -s "-screen 0 1920x1200x24" ctest --output-on-failure --no-tests=error "$@"
    else
        ctest --output-on-failure --no-tests=error "$@"
    fi
}

# Sanitizer builds: optimised lightly, with debug information for readable reports.
sanitizer_flags=("${strict_options[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG"
                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" -DHALVORTINE_LTO=OFF)

stage_release ()
{
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHALVORTINE_BUILD_TESTS=ON -DHALVORTINE_BUILD_BENCHMARKS=ON \
          "${strict_options[@]}" "${cmake_juce_options[@]}"
    if [ -n "${HALVORTINE_PROBE:-}" ]; then probe_first_file build; return 0; fi
    cmake --build build --parallel "$build_jobs"
    run_ctest --test-dir build

    # The LV2 bundle where a headless box runs it: a root of this machine's release without a desktop.
    headless_cases build/tools/halvortine-render build/headless-cases
    headless_check "$(. /etc/os-release && echo "$VERSION_CODENAME")" amd64 build/Halvortine_artefacts/Release/LV2/Halvortine.lv2 \
        "$halvortine_root/build/headless-cases"
}

# Our own sources only: JUCE and everything generated stay as they are. The same list in a git
# checkout (tracked files) and in an unpacked source archive (the folders themselves).
format_folders=(source suite lv2 clap tests tools benchmarks fuzz)

stage_format ()
{
    local files
    if git -C "$halvortine_root" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
        mapfile -t files < <(git -C "$halvortine_root" ls-files -- "${format_folders[@]/%//*.cpp}" "${format_folders[@]/%//*.h}")
    else
        mapfile -t files < <(find "${format_folders[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
    fi

    if [ ${#files[@]} -eq 0 ]; then
        echo "error: format: no source files found in ${format_folders[*]} (is this the project's folder?)" >&2
        return 1
    fi

    clang-format --dry-run -Werror "${files[@]}"
    echo "format: ${#files[@]} files match .clang-format"

    # Under pipefail a reader that stops early (grep -q, head) kills its writer with SIGPIPE, and the
    # script fails at random depending on how much the writer had left to say.
    local scripts early
    mapfile -t scripts < <(cd "$halvortine_root" && find .ci scripts tests benchmarks -type f \( -name '*.sh' -o -name run \) | sort)
    if early="$(cd "$halvortine_root" && grep -nE '\|[[:space:]]*(grep[[:space:]]+-[A-Za-z]*q|head([[:space:]]|$))' "${scripts[@]}")"; then
        echo "error: format: a pipe ends in a reader that stops early (write grep ... > /dev/null or sed -n 1p):" >&2
        echo "$early" >&2
        return 1
    fi
}

# The package, built the Debian way from this source, checked as a file, then installed into a
# fresh root of this machine's Debian release and removed again. Inside the Debian 13 root
# (HALVORTINE_IN_ROOT) the debian13 stage does that last part from outside.
stage_package ()
{
    # Compiled through ccache as the other stages are; a user's package.sh is not. CMake takes the
    # launcher from the environment, whatever compiler debhelper names: Debian 13's ccache no longer
    # puts c++ in /usr/lib/ccache, so putting that folder first in PATH compiled without the cache there.
    CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache bash scripts/package.sh
    local deb
    deb="$(ls build/package/halvortine_*.deb)"
    bash tests/CheckPackage.sh "$deb" "$plugin_uri"

    if [ -z "${HALVORTINE_IN_ROOT:-}" ]; then
        install_check "$deb" "$(. /etc/os-release && echo "$VERSION_CODENAME")"
    fi
}

# 64-bit ARM, cross-built: in a throw-away Debian 12 root with the arm64 libraries (compiling through
# a ccache of its own), the build and its tests under qemu.
stage_arm64 ()
{
    rm -rf build-arm64-headless
    mkdir -p build-arm64-headless
    in_debian_root "$(arm64_root_tarball bookworm)" \
        "HALVORTINE_PROBE='${HALVORTINE_PROBE:-}' && source scripts/common.sh && source scripts/arm64.sh && source scripts/headless.sh && arm64_build_and_test" \
        "$root_cache/ccache-arm64-bookworm:/ccache" "$halvortine_root/build-arm64-headless:/out"

    # The arm64 bundle on a headless arm64 box, its cases rendered by the arm64 processor.
    if [ -z "${HALVORTINE_PROBE:-}" ]; then
        headless_check bookworm arm64 build-arm64-headless/bundles/Halvortine.lv2 "$halvortine_root/build-arm64-headless/cases"
    fi
}

# The arm64 packages for Debian 12 and Debian 13, each made in a cross root of its release (out to
# build-arm64/) and installed with its arm64 dependencies into a fresh root of that release.
stage_arm64_package ()
{
    rm -rf build-arm64
    mkdir -p build-arm64
    arm64_package_in_roots bookworm 12
    arm64_package_in_roots trixie 13
}

# arm64_package_in_roots SUITE RELEASE: the arm64 package made in SUITE's cross root, then installed
# into a fresh arm64 root of SUITE and removed.
arm64_package_in_roots ()
{
    local suite="$1" release="$2"
    in_debian_root "$(arm64_root_tarball "$suite")" "source scripts/common.sh && source scripts/arm64.sh && arm64_package" \
        "$root_cache/ccache-arm64-$suite:/ccache" "$halvortine_root/build-arm64:/out"

    install_check "$(ls build-arm64/halvortine_*+deb"$release"_arm64.deb)" "$suite" arm64
}

# install_check PACKAGE.deb SUITE [arm64]: apt installs the package into a fresh root of SUITE (pulling
# its dependencies from Debian; for arm64, that architecture's, whose programs qemu runs), checks what a
# user finds, removes it and checks that nothing is left.
install_check ()
{
    local deb="$1" suite="$2" arch="${3:-}"
    local folder="build/install-check${arch:+-$arch}" tarball check="bash tests/CheckInstall.sh"
    if [ "$arch" = arm64 ]; then
        tarball="$(root_architectures=amd64,arm64 debian_root_tarball "$suite" fresh-arm64 lilv-utils man-db qemu-user)"
        check="HALVORTINE_EMULATOR=/usr/bin/qemu-aarch64 $check"
    else
        tarball="$(debian_root_tarball "$suite" fresh lilv-utils man-db)"
    fi
    rm -rf "$folder"
    mkdir -p "$folder"
    cp "$deb" "$folder/"
    in_debian_root "$tarball" "$check /deb/$(basename "$deb") $plugin_uri" "$halvortine_root/$folder:/deb"
}

# Debian 13 (JUCE 8.0.6, GCC 14) from a Debian 12 machine: the release and package stages in a
# throw-away Debian 13 root with everything they need installed, compiling through a ccache of its
# own; the package comes out to build-debian13/ and is installed into a fresh Debian 13 root. Then,
# in the same root, a probe of every other stage as a Debian 13 machine runs it (format in full, the
# other builds configured and their first file compiled, the Windows and arm64 ones in their own
# nested roots, from the same cache of roots), so a stage that cannot build there fails here.
stage_debian13 ()
{
    if [ "$(debian_release)" = 13 ]; then
        echo "debian13: this machine runs Debian 13, where every stage runs natively"
        return 0
    fi

    local tarball probed=(format windows asan tsan fuzz arm64)
    # shellcheck disable=SC2046 # a list of package names
    tarball="$(debian_root_tarball trixie debian13-build "${build_packages[@]}" $(stage_packages release package "${probed[@]}"))"
    rm -rf build-debian13
    mkdir -p build-debian13
    in_debian_root "$tarball" "export HALVORTINE_IN_ROOT=1 CCACHE_DIR=/ccache && bash scripts/test.sh release package \
                                && cp build/package/halvortine_*.deb /out/ && HALVORTINE_PROBE=1 bash scripts/test.sh ${probed[*]}" \
        "$root_cache/ccache-debian13:/ccache" "$halvortine_root/build-debian13:/out" "$root_cache:/root/.cache/halvortine"

    install_check "$(ls build-debian13/halvortine_*.deb)" trixie
}

stage_asan ()
{
    cmake -S . -B build-asan "${sanitizer_flags[@]}" -DHALVORTINE_BUILD_TESTS=ON \
          -DHALVORTINE_SANITIZERS=address,undefined "${cmake_juce_options[@]}"
    if [ -n "${HALVORTINE_PROBE:-}" ]; then probe_first_file build-asan; return 0; fi
    cmake --build build-asan --parallel "$build_jobs" --target halvortine_tests halvortine_host_tests \
          halvortine_render_tests halvortine_concurrency_tests halvortine_lv2_tests halvortine_interface_tests \
          halvortine_embedding_tests halvortine_vst3_tests halvortine_clap_tests
    # The embedding tests drive a window manager and the editor through timed mouse and key events;
    # at a sanitizer's pace they race their own timing, so they run in the release stage only (built
    # here all the same: ctest counts a test binary that was not built as a failure). The editor's
    # code still runs here, opened and closed by the LV2 editor and real-time tests.
    # The CLAP editor's row times its own clicks likewise.
    run_ctest --test-dir build-asan -E '^(Formats/EmbeddedEditor|CLAPEditor)\.'
}

stage_tsan ()
{
    cmake -S . -B build-tsan "${sanitizer_flags[@]}" -DHALVORTINE_BUILD_TESTS=ON \
          -DHALVORTINE_SANITIZERS=thread "${cmake_juce_options[@]}"
    if [ -n "${HALVORTINE_PROBE:-}" ]; then probe_first_file build-tsan; return 0; fi
    cmake --build build-tsan --parallel "$build_jobs" --target halvortine_concurrency_tests
    run_ctest --test-dir build-tsan -R '^Concurrency\.'
}

# Each fuzzer runs for HALVORTINE_FUZZ_SECONDS (default 60) from the seed corpus; what it finds new
# goes to a scratch folder, so the committed corpus only changes by hand.
stage_fuzz ()
{
    CC=clang CXX=clang++ cmake -S . -B build-fuzz "${sanitizer_flags[@]}" -DHALVORTINE_FUZZERS=ON \
          -DHALVORTINE_SANITIZERS=address,undefined "${cmake_juce_options[@]}"
    if [ -n "${HALVORTINE_PROBE:-}" ]; then probe_first_file build-fuzz; return 0; fi
    cmake --build build-fuzz --parallel "$build_jobs" --target halvortine_fuzz_state halvortine_fuzz_render
    # clang contracts floating point unless told not to: this build must keep it off as the others do.
    cmake -DCOMMANDS=build-fuzz/compile_commands.json -DSOURCE_DIR="$halvortine_root" -P tests/CheckFloatFlags.cmake

    local seconds="${HALVORTINE_FUZZ_SECONDS:-60}"
    local scratch
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' RETURN

    local fuzzer
    for fuzzer in state render; do
        # Without its seeds a fuzzer only finds its feet in the time it has; that is no check.
        if [ -z "$(ls -A "$halvortine_root/fuzz/corpus/$fuzzer" 2>/dev/null)" ]; then
            echo "error: the $fuzzer fuzzer's seed corpus fuzz/corpus/$fuzzer is empty or missing" >&2
            return 1
        fi

        mkdir -p "$scratch/$fuzzer"
        echo "Fuzzing $fuzzer for $seconds s"
        if ! (cd "$scratch" && "$halvortine_root/build-fuzz/fuzz/halvortine_fuzz_$fuzzer" \
                  -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -max_len=16384 -print_final_stats=1 \
                  -dict="$halvortine_root/fuzz/$fuzzer.dict" -artifact_prefix="$scratch/" \
                  "$scratch/$fuzzer" "$halvortine_root/fuzz/corpus/$fuzzer" > "$scratch/$fuzzer.log" 2>&1); then
            tail -n 60 "$scratch/$fuzzer.log"
            echo "error: the $fuzzer fuzzer found a failing input (kept in build-fuzz/findings)" >&2
            mkdir -p build-fuzz/findings
            cp "$scratch"/crash-* "$scratch"/timeout-* "$scratch"/oom-* "$scratch"/leak-* build-fuzz/findings/ 2>/dev/null || true
            return 1
        fi
        grep -E "^stat::(number_of_executed_units|peak_rss_mb)|Done [0-9]+ runs" "$scratch/$fuzzer.log" || true
    done
}

# Windows, cross-built in its Debian 12 root (scripts/windows.sh): its tests under Wine on a virtual
# display, halvortine-render.exe driven by the Linux render tests, then the installer and the zip.
stage_windows ()
{
    windows_in_root test windows_build_and_test
}

for stage in "${stages[@]}"; do
    echo "=== $stage"
    started=$SECONDS
    "stage_${stage//-/_}"
    echo "=== $stage: done in $((SECONDS - started)) s"
done
