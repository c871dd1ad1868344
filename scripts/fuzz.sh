#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Fuzzes the saved-state reader, the audio path, the LV2 entry points and the
# VST3's component states (JUCE's trailer first) for longer than the test
# command does (a minute each there), in a tree of its own: build/fuzz, the
# fuzz preset (clang, AddressSanitizer and UndefinedBehaviorSanitizer). The main build in build/ is left as it is.
#
#   scripts/fuzz.sh [seconds per fuzzer, default 3600] [state] [audio] [lv2] [vst3]
#
# Inputs that add coverage collect in build/fuzzing/KIND/corpus, which the test
# command's fuzzing shares, and are reused by later runs; an input that breaks
# something is written to build/fuzzing/KIND/crashes/. Keep it, with its fix,
# in tests/fuzz/regressions/KIND/ so that every test run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-3600}"
shift || true
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(state audio lv2 vst3)

scripts/install-deps.sh fuzz
cmake --preset fuzz
cmake --build build/fuzz --parallel "$(nproc)" --target "${kinds[@]/#/vo3_fuzz_}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

for kind in "${kinds[@]}"; do
    work="build/fuzzing/$kind"
    mkdir -p "$work/corpus" "$work/crashes"
    dictionary=()
    [ -f "tests/fuzz/$kind.dict" ] && dictionary=(-dict="tests/fuzz/$kind.dict")
    echo "Fuzzing the $kind path for $seconds s"
    "build/fuzz/tests/fuzz/vo3_fuzz_$kind" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/crashes/" "${dictionary[@]}" \
        "$work/corpus" "tests/fuzz/seeds/$kind"
done
