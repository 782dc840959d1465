#!/usr/bin/env bash
# Builds every plug-in format and the tools, then renders the demo phrase
# through the freshly built VST 2 plug-in into build/demo.wav.
set -euo pipefail
source "$(dirname "$0")/common.sh"
"$repo_root/scripts/install-deps.sh"

dir="$build_root/release"
configure "$dir" -DCMAKE_BUILD_TYPE=Release -DSELVORA_BUILD_TESTS=OFF
cmake --build "$dir" -j "$jobs"

vst2="$dir/Selvora_artefacts/Release/VST/libSelvora.so"
"$dir/tools/render/selvora-render_artefacts/Release/selvora-render" \
    "$vst2" --out "$build_root/demo.wav"
echo "demo written to $build_root/demo.wav"
