#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Runs scripts/bench-peers for one round on a two-frame 96x64 4:2:2 clip (a
# conformance input with a Y4M header) and checks that every figure was measured
# and that orvo came back exactly. Exits 77 (skipped) without /usr/bin/ffmpeg.
# Arguments: the repository, the orvo tool, a folder for the clip.
set -eu
repo=$1 orvo=$2 dir=$3
[ -x /usr/bin/ffmpeg ] || { echo "no /usr/bin/ffmpeg: skipped"; exit 77; }
yuv=$repo/tests/data/vectors/e-pan-96x64-422-l4/input.yuv
clip=$dir/pan96x64_422.y4m
{
  echo "YUV4MPEG2 W96 H64 F25:1 Ip A1:1 C422"
  echo FRAME; head -c 12288 "$yuv"
  echo FRAME; tail -c 12288 "$yuv"
} >"$clip"
out=$("$repo/scripts/bench-peers" --rounds 1 --orvo "$orvo" "$clip")
echo "$out"
for want in "orvo's decode equals the source byte for byte." "| ffvhuff |" "| utvideo (median prediction) |" "| decode --depth 2 |" "| truncate --bpp 1 |"; do
  echo "$out" | grep -qF -- "$want" || { echo "missing: $want"; exit 1; }
done
if echo "$out" | grep -q "n/a"; then echo "a figure was not measured"; exit 1; fi
