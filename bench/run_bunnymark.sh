#!/bin/bash
# Bunnymark of the sprite renderer against a raw GLES 2.0 program of ours on
# the same SDL/EGL window and against LÖVE 11.4, under Xvfb (llvmpipe).
#   bench/run_bunnymark.sh [build-dir] [seconds per run]
# Installs LÖVE (Debian package "love") when it is missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-bench}"
seconds="${2:-5}"

source "$root/bench/bunnymark/build_bunnymark.sh" love

export BUNNY_PROGRAM="$build/sprite_bunnymark" BUNNY_LOVE="$root/bench/bunnymark/love" BUNNY_SECONDS="$seconds"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
# One retry: a busy machine now and then refuses a display connection.
fps() {
    local out
    out=$("$@" 2>/dev/null | sed -n "s/^fps //p" | tail -1)
    [[ -n "$out" ]] || out=$("$@" 2>/dev/null | sed -n "s/^fps //p" | tail -1)
    echo "$out"
}
# raw: quads indexed as the renderer indexes them; raw-depth: the same with
# the depth test on, as the renderer keeps it; raw-arrays: six vertices a quad
# through glDrawArrays, without indices.
printf "%8s %10s %10s %10s %10s %10s %11s %11s %11s\n" N sprite raw raw-depth raw-arrays love \
    sprite/raw s/raw-depth sprite/love
for n in 1000 10000 50000; do
    sprite=$(fps "$BUNNY_PROGRAM" sprite $n "$BUNNY_SECONDS")
    raw=$(fps "$BUNNY_PROGRAM" raw $n "$BUNNY_SECONDS")
    depth=$(fps "$BUNNY_PROGRAM" raw-depth $n "$BUNNY_SECONDS")
    arrays=$(fps "$BUNNY_PROGRAM" raw-arrays $n "$BUNNY_SECONDS")
    love=$(fps love "$BUNNY_LOVE" $n "$BUNNY_SECONDS")
    awk -v n=$n -v s="${sprite:-0}" -v r="${raw:-0}" -v d="${depth:-0}" -v a="${arrays:-0}" -v l="${love:-0}" "BEGIN {
        printf \"%8d %10.2f %10.2f %10.2f %10.2f %10.2f %10.1f%% %10.1f%% %10.1f%%\n\", n, s, r, d, a, l,
               (r > 0 ? 100 * s / r : 0), (d > 0 ? 100 * s / d : 0), (l > 0 ? 100 * s / l : 0) }"
done
'
