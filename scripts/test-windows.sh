#!/usr/bin/env bash
# Cross-builds Selvora for 64-bit Windows with MinGW-w64 and runs the Windows
# tests under Wine: the engine's unit tests, the data folder, and our VST 2
# host tests against Selvora.dll, which also record the test phrase. Given a
# Linux build folder with the plug-in, it then compares that recording with
# the Linux plug-in's rendering there.
#
#   scripts/test-windows.sh [<Linux build folder>]
#
# Skips everything, saying so, when the cross compiler or Wine is missing
# (scripts/install-deps.sh installs them where Debian has them).
set -euo pipefail
source "$(dirname "$0")/common.sh"

if ! windows_toolchain_available; then
    echo "== Windows tests SKIPPED: the MinGW-w64 cross compiler or Wine is not installed"
    exit 0
fi

echo "== Windows cross build and tests under Wine"
if ! dpkg-query -W -f='${Status}' wine64-preloader 2>/dev/null | grep -q "install ok installed"; then
    echo "== warning: wine64-preloader is not installed; about one Wine start in 8000 fails" \
        "(\"failed to map the shared user data\")"
fi
dir="$build_root/win"
configure_windows "$dir" -DCMAKE_BUILD_TYPE=Release
# The build lists the tests of each program under Wine: the prefix is made
# first, so that no listing waits for it.
trap '"$repo_root/scripts/wine-run.sh" "$dir/wineprefix" --stop' EXIT
"$repo_root/scripts/wine-run.sh" "$dir/wineprefix" --start
cmake --build "$dir" -j "$jobs"
# The editor test needs an X display for Wine's windows.
xvfb-run -a -s "$xvfb_server_args" bash -c "cd '$dir' && ctest --output-on-failure -j $jobs"

if (($# > 0)); then
    echo "== Linux build against the Windows recording"
    (cd "$1" && SELVORA_WINDOWS_RECORDING="$dir/tests/windows/selvora-phrase-windows.f32" \
        ctest --output-on-failure -L windows)
fi
