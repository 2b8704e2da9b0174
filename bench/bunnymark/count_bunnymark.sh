#!/bin/bash
# Instructions per frame of the bunnymark programs under callgrind, with
# llvmpipe rasterising on the calling thread (LP_NUM_THREADS=0): counts that
# repeat on a busy machine, where frame rates do not.
#   bench/bunnymark/count_bunnymark.sh [build-dir] [N] [frames]
# Prints, in millions per frame, the total, the part inside the renderer's
# present (rasterising and, for the raw programs, reading the frame back and
# handing it to the X server; the sprite program's present draws and hands
# the frame to the present thread, whose read-back these counts leave out)
# and the rest (the frame's own work and the draw calls). LÖVE's count is the difference of two runs of different length.
# Installs valgrind and LÖVE when they are missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build-bench}"
n="${2:-1000}"
frames="${3:-4}"

source "$root/bench/bunnymark/build_bunnymark.sh" valgrind love

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
export BUNNY_PROGRAM="$build/sprite_bunnymark" BUNNY_LOVE="$root/bench/bunnymark/love" BUNNY_OUT="$out"
export BUNNY_N="$n" BUNNY_FRAMES="$frames" LP_NUM_THREADS=0 SDL_VIDEODRIVER=x11
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
collected() { sed -n "s/.*Collected : //p" "$1" | awk "{ s += \$1 } END { print s }"; }
printf "%-11s %10s %10s %10s\n" mode total present rest
for mode in sprite raw raw-depth raw-tint raw-depth-tint raw-arrays; do
    file="$BUNNY_OUT/$mode"
    valgrind --tool=callgrind --collect-atstart=no --toggle-collect="*timed_frames*" \
        --callgrind-out-file="$file.out" "$BUNNY_PROGRAM" $mode $BUNNY_N -$BUNNY_FRAMES >"$file.log" 2>&1
    total=$(collected "$file.log")
    present=$(callgrind_annotate --inclusive=yes "$file.out" 2>/dev/null |
        awk "/Renderer_open_gl_es_2_0::(on_)?present[(]/ { gsub(\",\", \"\", \$1); print \$1; exit }")
    awk -v m=$mode -v t="${total:-0}" -v p="${present:-0}" -v f=$BUNNY_FRAMES "BEGIN {
        printf \"%-11s %10.2f %10.2f %10.2f\n\", m, t / f / 1e6, p / f / 1e6, (t - p) / f / 1e6 }"
done
valgrind --tool=callgrind --callgrind-out-file="$BUNNY_OUT/love-short.out" \
    love "$BUNNY_LOVE" $BUNNY_N -1 >"$BUNNY_OUT/love-short.log" 2>&1
valgrind --tool=callgrind --callgrind-out-file="$BUNNY_OUT/love-long.out" \
    love "$BUNNY_LOVE" $BUNNY_N -$((BUNNY_FRAMES + 1)) >"$BUNNY_OUT/love-long.log" 2>&1
awk -v a="$(collected "$BUNNY_OUT/love-short.log")" -v b="$(collected "$BUNNY_OUT/love-long.log")" \
    -v f=$BUNNY_FRAMES "BEGIN { printf \"%-11s %10.2f\n\", \"love\", (b - a) / f / 1e6 }"
'
