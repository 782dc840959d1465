#!/usr/bin/env bash
# Instruction-count profile of the voice under callgrind.
#
#   scripts/profile-voice.sh [build-dir] [worst|init] [held|idle] [seconds] [top]
#
# Runs bench/synth/synth_voice_profile from build-dir (default: build/ next
# to this script's folder; configure it with -DCMAKE_BUILD_TYPE=Release
# -DSELVORA_BUILD_BENCHMARKS=ON and build the synth_voice_profile target) with instrumentation only
# around the measured rendering, then prints the total, the instructions
# per stereo output sample and the `top` (default 25) most expensive
# functions by self cost.
set -euo pipefail

build=${1:-$(cd "$(dirname "$0")/.." && pwd)/build}
settings=${2:-worst}
phase=${3:-held}
seconds=${4:-0.5}
top=${5:-25}

program="$build/bench/synth/synth_voice_profile"
[[ -x "$program" ]] || { echo "missing $program (build target synth_voice_profile)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is not installed (apt-get install -y valgrind)" >&2; exit 1; }

out=$(mktemp /tmp/callgrind.voice.XXXXXX)
trap 'rm -f "$out"' EXIT

valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$out" \
    "$program" "$settings" "$phase" "$seconds" >/dev/null 2>&1

total=$(callgrind_annotate "$out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
samples=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 44100 + 0.5 }')
echo "$settings, $phase: $total instructions for $samples stereo samples," \
     "$(awk -v t="$total" -v n="$samples" 'BEGIN { printf "%.0f", t / n }') per stereo sample"
echo
callgrind_annotate "$out" 2>/dev/null \
    | awk '/file:function/ { found = 1; getline; next } found && NF' \
    | head -n "$top" \
    | sed -E 's/ \[[^]]*\]$//; s/\?\?\?://'
