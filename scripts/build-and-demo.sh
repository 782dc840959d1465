#!/usr/bin/env bash
# Builds every plug-in format and the tools, then renders the demo phrase
# through the freshly built VST 2 plug-in into build/demo.wav.
#
#   scripts/build-and-demo.sh [--windows]
#
# --windows also cross-builds the Windows plug-ins (Selvora.dll and
# Selvora.vst3) into build/win.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$repo_root/scripts/install-deps.sh"

windows=false
for argument in "$@"; do
    case "$argument" in
        --windows) windows=true ;;
        *) echo "usage: $0 [--windows]" >&2; exit 2 ;;
    esac
done

dir="$build_root/release"
configure "$dir" -DCMAKE_BUILD_TYPE=Release -DSELVORA_BUILD_TESTS=OFF
cmake --build "$dir" -j "$jobs"

vst2="$dir/Selvora_artefacts/Release/VST/libSelvora.so"
"$dir/tools/render/selvora-render_artefacts/Release/selvora-render" \
    "$vst2" --out "$build_root/demo.wav"
echo "demo written to $build_root/demo.wav"

if $windows; then
    if ! windows_toolchain_available; then
        echo "cannot build for Windows: the MinGW-w64 cross compiler is not installed" >&2
        exit 1
    fi
    win="$build_root/win"
    configure_windows "$win" -DCMAKE_BUILD_TYPE=Release
    cmake --build "$win" -j "$jobs" --target Selvora_VST Selvora_VST3
    echo "Windows plug-ins: $win/Selvora_artefacts/Release/VST/Selvora.dll" \
         "and $win/Selvora_artefacts/Release/VST3/Selvora.vst3"
fi
