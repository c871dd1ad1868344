#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Two builds of a plug-in, made for different machines, play the same
# programme (tests/helpers/RenderProgramme.h) through a render program of
# their own machine (vo3-lv2-render, vo3-vst3-render): the outputs must agree
# bit for bit, by the rule of renderProgramme::compareBits. The second runs
# under its emulator.
#
#   compare-builds.sh RENDER BUNDLE OTHER_RENDER OTHER_BUNDLE [EMULATOR ...]
#
# With VO3_COMPARE_TOLERANCE set, they must agree within it instead (builds
# whose maths library rounds its own way: vo3-vst3-render --compare).
set -euo pipefail
render=$1 bundle=$2 other_render=$3 other_bundle=$4
shift 4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$render" "$bundle" "$work/here.raw"
"$@" "$other_render" "$other_bundle" "$work/there.raw"
"$render" --compare "$work/here.raw" "$work/there.raw" ${VO3_COMPARE_TOLERANCE:+"$VO3_COMPARE_TOLERANCE"}
