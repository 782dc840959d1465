#!/usr/bin/env bash
# Builds and runs the whole test suite: the full build with every plug-in
# format and host test (host and GUI tests under Xvfb), the Windows cross
# build with its tests under Wine (scripts/test-windows.sh), then the engine
# libraries and their tests under ThreadSanitizer and under
# AddressSanitizer with UndefinedBehaviorSanitizer.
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
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "cd '$dir' && ctest --output-on-failure -j $jobs -LE windows"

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

echo "all tests passed"
