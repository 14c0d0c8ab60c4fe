#!/usr/bin/env bash
# Tests: installs what the tests need, then runs every stage through ctest or the fuzzers:
#   format    clang-format's check of the project's own sources against .clang-format
#   release   the shipped Release build with its tests and benchmarks (soak included)
#   package   the Debian package from that build: file list, lintian, lilv and desktop-entry checks
#   asan      the tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   tsan      the concurrency test under ThreadSanitizer
#   fuzz      short libFuzzer runs (clang) from the committed seed corpus
# With no arguments all stages run, in that order; name stages to run only those
# (e.g. `scripts/test.sh release`). Each build has its own folder and builds only what it tests.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$halvortine_root"

stages=("$@")
if [ ${#stages[@]} -eq 0 ]; then
    stages=(format release package asan tsan fuzz)
fi

for stage in "${stages[@]}"; do
    case "$stage" in
        format|release|package|asan|tsan|fuzz) ;;
        *) echo "error: unknown stage '$stage' (valid: format release package asan tsan fuzz)" >&2; exit 2 ;;
    esac
done

test_packages=(libgtest-dev libbenchmark-dev xvfb xauth openbox lilv-utils liblilv-dev lv2-dev libx11-dev libxtst-dev)
for stage in "${stages[@]}"; do
    case "$stage" in
        fuzz) test_packages+=(clang libclang-rt-dev) ;;
        package) test_packages+=(dpkg-dev lintian desktop-file-utils man-db bsdextrautils) ;;
        format) test_packages+=(clang-format) ;;
    esac
done
install_packages "${build_packages[@]}" "${test_packages[@]}"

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
        xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --no-tests=error "$@"
    else
        ctest --output-on-failure --no-tests=error "$@"
    fi
}

# Sanitizer builds: optimised lightly, with debug information for readable reports.
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG"
                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" -DHALVORTINE_LTO=OFF)

stage_release ()
{
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DHALVORTINE_BUILD_TESTS=ON -DHALVORTINE_BUILD_BENCHMARKS=ON \
          "${cmake_juce_options[@]}"
    cmake --build build --parallel "$build_jobs"
    run_ctest --test-dir build
}

# Our own sources only: JUCE and everything generated stay as they are. The same list in a git
# checkout (tracked files) and in an unpacked source archive (the folders themselves).
format_folders=(source suite lv2 tests tools benchmarks fuzz)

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
}

# The package is made from the release stage's build folder (built here if that stage did not run).
stage_package ()
{
    bash scripts/package.sh
    local deb
    deb="$(ls build/package/halvortine_*.deb)"
    bash tests/CheckPackage.sh "$deb" "https://kelvix.audio/plugins/halvortine"
}

stage_asan ()
{
    cmake -S . -B build-asan "${sanitizer_flags[@]}" -DHALVORTINE_BUILD_TESTS=ON \
          -DHALVORTINE_SANITIZERS=address,undefined "${cmake_juce_options[@]}"
    cmake --build build-asan --parallel "$build_jobs" --target halvortine_tests halvortine_host_tests \
          halvortine_render_tests halvortine_concurrency_tests halvortine_lv2_tests halvortine_interface_tests \
          halvortine_embedding_tests
    # The embedding tests drive a window manager and the editor through timed mouse and key events;
    # at a sanitizer's pace they race their own timing, so they run in the release stage only (built
    # here all the same: ctest counts a test binary that was not built as a failure). The editor's
    # code still runs here, opened and closed by the LV2 editor and real-time tests.
    run_ctest --test-dir build-asan -E '^Formats/EmbeddedEditor\.'
}

stage_tsan ()
{
    cmake -S . -B build-tsan "${sanitizer_flags[@]}" -DHALVORTINE_BUILD_TESTS=ON \
          -DHALVORTINE_SANITIZERS=thread "${cmake_juce_options[@]}"
    cmake --build build-tsan --parallel "$build_jobs" --target halvortine_concurrency_tests
    run_ctest --test-dir build-tsan -R '^Concurrency\.'
}

# Each fuzzer runs for HALVORTINE_FUZZ_SECONDS (default 60) from the seed corpus; what it finds new
# goes to a scratch folder, so the committed corpus only changes by hand.
stage_fuzz ()
{
    CC=clang CXX=clang++ cmake -S . -B build-fuzz "${sanitizer_flags[@]}" -DHALVORTINE_FUZZERS=ON \
          -DHALVORTINE_SANITIZERS=address,undefined "${cmake_juce_options[@]}"
    cmake --build build-fuzz --parallel "$build_jobs" --target halvortine_fuzz_state halvortine_fuzz_render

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

for stage in "${stages[@]}"; do
    echo "=== $stage"
    started=$SECONDS
    "stage_$stage"
    echo "=== $stage: done in $((SECONDS - started)) s"
done
