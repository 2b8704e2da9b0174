#!/bin/bash
# Bunnymark of the sprite renderer against raw GLES 2.0 programs of ours on
# the same SDL/EGL window and against LÖVE 11.4 (its default run loop without
# the 1 ms sleep: bench/bunnymark/love/unslept_run.lua), under Xvfb
# (llvmpipe), an 800x600 window and the same scene for every program.
#   bench/run_bunnymark.sh [build-dir] [seconds per run] [rounds]
# Every round starts a fresh X server and runs each program once for each N,
# one program at a time, so a busy machine or a lucky server state falls on
# all of them alike; the table gives the median frames per second over the
# rounds, and the load average is printed with every round.
# Unpaced: the programs run their own frame loop with no pacer and a swap
# interval of 0 (LÖVE's conf turns vsync off).
# Installs LÖVE (Debian package "love") when it is missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-bench}"
seconds="${2:-5}"
rounds="${3:-5}"

source "$root/bench/bunnymark/build_bunnymark.sh" love

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
export BUNNY_PROGRAM="$build/sprite_bunnymark" BUNNY_LOVE="$root/bench/bunnymark/love" BUNNY_SECONDS="$seconds"
export BUNNY_OUT="$out" SDL_VIDEODRIVER=x11
programs="sprite raw raw-depth raw-tint raw-depth-tint love"
sizes="1000 10000 50000"
export BUNNY_PROGRAMS="$programs" BUNNY_SIZES="$sizes"
echo "unpaced: each program's own frame loop, swap interval 0"
for round in $(seq 1 "$rounds"); do
    echo "round $round: load $(cut -d' ' -f1-3 /proc/loadavg)"
    BUNNY_ROUND=$round xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
    # Retries: a busy machine now and then refuses a display connection.
    fps() {
        local out="" attempt
        for attempt in 1 2 3; do
            [[ -z "$out" ]] || break
            out=$("$@" 2>/dev/null | sed -n "s/^fps //p" | tail -1)
        done
        echo "${out:-0}"
    }
    for n in $BUNNY_SIZES; do
        for program in $BUNNY_PROGRAMS; do
            if [[ $program == love ]]; then
                value=$(fps love "$BUNNY_LOVE" $n "$BUNNY_SECONDS")
            else
                value=$(fps "$BUNNY_PROGRAM" $program $n "$BUNNY_SECONDS")
            fi
            echo "$n $program $value" >>"$BUNNY_OUT/fps"
        done
    done'
done
echo "end: load $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf "%8s" N
for program in $programs; do printf " %14s" "$program"; done
printf " %11s\n" sprite/love
for n in $sizes; do
    printf "%8d" "$n"
    for program in $programs; do
        value=$(awk -v n=$n -v p=$program '$1 == n && $2 == p { print $3 }' "$out/fps" | median)
        printf " %14.2f" "$value"
        eval "m_${program//-/_}=$value"
    done
    awk -v s="$m_sprite" -v l="$m_love" 'BEGIN { printf " %10.2fx\n", (l > 0 ? s / l : 0) }'
done
