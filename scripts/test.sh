#!/usr/bin/env bash
# Builds and runs the whole test suite: the full build with every plug-in
# format and host test (host and GUI tests under Xvfb), the Windows cross
# build with its tests under Wine (scripts/test-windows.sh), then the engine
# libraries and their tests under ThreadSanitizer and under
# AddressSanitizer with UndefinedBehaviorSanitizer, and finally the loaders'
# libFuzzer targets (clang), each for SELVORA_FUZZ_SECONDS (default 60).
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$repo_root/scripts/install-deps.sh"

run_ctest() {
    local dir="$1"; shift
    (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@")
}

echo "== full build and tests"
dir="$build_root/test"
configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$dir" -j "$jobs"
xvfb-run -a -s "$xvfb_server_args" bash -c "cd '$dir' && ctest --output-on-failure -j $jobs -LE windows"

# The Windows build under Wine, and its recording against this Linux build.
"$repo_root/scripts/test-windows.sh" "$dir"

echo "== ThreadSanitizer: concurrency and synthesizer"
dir="$build_root/tsan"
configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSELVORA_ENGINE_ONLY=ON -DSELVORA_SANITIZER=thread
cmake --build "$dir" -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run_ctest "$dir" -L "parlo|synth|params|plugin|state|midi"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: engine"
dir="$build_root/asan"
configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSELVORA_ENGINE_ONLY=ON -DSELVORA_SANITIZER=address
cmake --build "$dir" -j "$jobs"
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" run_ctest "$dir"

echo "== libFuzzer: loaders"
dir="$build_root/fuzz"
configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSELVORA_ENGINE_ONLY=ON -DSELVORA_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSELVORA_FUZZ_SECONDS="${SELVORA_FUZZ_SECONDS:-60}"
cmake --build "$dir" -j "$jobs" --target selvora_fuzzers
UBSAN_OPTIONS="print_stacktrace=1" run_ctest "$dir" -L fuzz

echo "all tests passed"
