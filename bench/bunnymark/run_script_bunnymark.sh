#!/bin/bash
# The script bunnymark (bunnymark.rb through the root scene, script host and
# API) against the C++ sprite bunnymark and LÖVE 11.4 (bench/bunnymark/love,
# its default run loop without the 1 ms sleep: unslept_run.lua), at N = 1000
# and 10000 under Xvfb (llvmpipe).
#   bench/bunnymark/run_script_bunnymark.sh [build-dir] [seconds per fps run] [frames counted] [rounds]
# First the rates: every round starts a fresh X server and runs each program
# once for each N, so a busy machine falls on all of them alike; the table
# gives the medians over the rounds of the script frames per second (the
# drawn frames that synced a script frame: what a user sees move), the
# script program's drawn frames per second, and the frames per second of the
# C++ program and of LÖVE; the load average is printed with every round.
# Then instructions per frame in millions under
# callgrind with llvmpipe rasterising on the calling thread (LP_NUM_THREADS=0):
# the total, the present (the renderer's present: the frame's draw calls and,
# with no rasteriser threads, its rasterising; the frame then goes to the
# present thread, which reads it back and puts it to the window, a copy and
# an X request a frame that these counts leave out; LÖVE's
# SDL_GL_SwapWindow, though llvmpipe rasterises LÖVE's frame in an earlier GL
# call, counted in its rest), the script thread's part and the rest of the
# main thread. The script program's main thread is counted over its counted
# frames (a dump of that thread), its script thread per script frame from two
# runs of different length (column "per s.f."), taken once for each counted
# frame that synced a script frame; the counted frames without one are printed.
# LÖVE's count is the difference of two runs; the C++ program counts its
# timed frames. Unpaced: the programs run their own frame loop with no pacer
# and a swap interval of 0 (LÖVE's conf turns vsync off).
# Installs valgrind and LÖVE when they are missing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build-bench}"
seconds="${2:-5}"
frames="${3:-4}"
rounds="${4:-3}"

source "$root/bench/bunnymark/build_bunnymark.sh" valgrind love
cmake --build "$build" --target script_bunnymark >/dev/null

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
export BUNNY_SCRIPT="$build/bench/bunnymark/script_bunnymark" BUNNY_PROGRAM="$build/sprite_bunnymark"
export BUNNY_LOVE="$root/bench/bunnymark/love" BUNNY_OUT="$out" BUNNY_SECONDS="$seconds" BUNNY_FRAMES="$frames"
export BUNNY_PRESENT="Renderer_open_gl_es_2_0::(on_)?present[(]" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
echo "unpaced: each program's own frame loop, swap interval 0"
sizes="1000 10000"
export BUNNY_SIZES="$sizes"
for round in $(seq 1 "$rounds"); do
    echo "round $round: load $(cut -d' ' -f1-3 /proc/loadavg)"
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
    value() { "${@:2}" 2>/dev/null | sed -n "s/^$1 //p" | tail -1; }
    for n in $BUNNY_SIZES; do
        out=$("$BUNNY_SCRIPT" $n "$BUNNY_SECONDS" 2>/dev/null)
        echo "$n script $(sed -n "s/^script_fps //p" <<<"$out" | tail -1)" >>"$BUNNY_OUT/fps"
        echo "$n drawn $(sed -n "s/^fps //p" <<<"$out" | tail -1)" >>"$BUNNY_OUT/fps"
        echo "$n sprite $(value fps "$BUNNY_PROGRAM" sprite $n "$BUNNY_SECONDS")" >>"$BUNNY_OUT/fps"
        echo "$n love $(value fps love "$BUNNY_LOVE" $n "$BUNNY_SECONDS")" >>"$BUNNY_OUT/fps"
    done'
done
echo "end: load $(cut -d' ' -f1-3 /proc/loadavg)"
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print 0; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf "%8s %10s %10s %10s %10s %12s %12s\n" N script drawn sprite love script/sprite script/love
for n in $sizes; do
    for program in script drawn sprite love; do
        eval "m_$program=$(awk -v n=$n -v p=$program '$1 == n && $2 == p && $3 != "" { print $3 }' "$out/fps" | median)"
    done
    awk -v n=$n -v s="$m_script" -v d="$m_drawn" -v c="$m_sprite" -v l="$m_love" 'BEGIN {
        printf "%8d %10.2f %10.2f %10.2f %10.2f %11.1f%% %11.1f%%\n", n, s, d, c, l, (c > 0 ? 100 * s / c : 0),
               (l > 0 ? 100 * s / l : 0) }'
done

xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
export LP_NUM_THREADS=0
collected() { sed -n "s/.*Collected : //p" "$1" | awk "{ s += \$1 } END { print s + 0 }"; }
inclusive() {
    callgrind_annotate --threshold=100 --inclusive=yes "$1" 2>/dev/null |
        awk -v f="$2" "\$0 ~ f { gsub(\",\", \"\", \$1); n = \$1; exit } END { print n + 0 }"
}
summary() { sed -n "s/^summary: //p" "$1" | head -1; }
# One counted run of the script program: the main thread over the counted
# frames (its dump) and inside the present, the script thread over the
# whole run, the script frames of the run, the counted frames and those of
# them that synced a script frame.
script_run() {
    local file="$BUNNY_OUT/script-$1-$2"
    valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$file.out" \
        "$BUNNY_SCRIPT" $1 -$2 >"$file.log" 2>&1
    local main present script=0
    main=$(summary "$file.out.1-01")
    present=$(inclusive "$file.out.1-01" "$BUNNY_PRESENT")
    for part in "$file".out-*; do
        [[ "$part" == *-01 ]] && continue
        if grep -q mrb_vm_exec "$part"; then script=$((script + $(summary "$part"))); fi
    done
    echo "${main:-0} ${present:-0} $script $(sed -n "s/^script_frames //p" "$file.log") \
$(sed -n "s/^frames //p" "$file.log")"
}
printf "\n%-14s %9s %9s %9s %9s %9s   %s\n" "N program" total present script rest "per s.f." \
    "counted frames without a script frame"
for n in 1000 10000; do
    # The script thread: its cost per script frame from two runs of different length.
    read -r _ _ sa fa _ _ _ <<<"$(script_run $n 1)"
    read -r m p sb fb f _ y <<<"$(script_run $n $BUNNY_FRAMES)"
    awk -v n=$n -v m=$m -v p=$p -v c=$(((sb - sa) / (fb - fa))) -v f=$f -v y=$y "BEGIN {
        s = c * y / f
        printf \"%-14s %9.2f %9.2f %9.2f %9.2f %9.2f   %d of %d\n\", n \" script\", (m / f + s) / 1e6, p / f / 1e6,
               s / 1e6, (m - p) / f / 1e6, c / 1e6, f - y, f }"
    file="$BUNNY_OUT/sprite-$n"
    valgrind --tool=callgrind --collect-atstart=no --toggle-collect="*timed_frames*" \
        --callgrind-out-file="$file.out" "$BUNNY_PROGRAM" sprite $n -$BUNNY_FRAMES >"$file.log" 2>&1
    t=$(collected "$file.log"); p=$(inclusive "$file.out" "$BUNNY_PRESENT")
    awk -v n=$n -v t="${t:-0}" -v p="${p:-0}" -v f=$BUNNY_FRAMES "BEGIN {
        printf \"%-14s %9.2f %9.2f %9s %9.2f\n\", n \" sprite\", t / f / 1e6, p / f / 1e6, \"-\", (t - p) / f / 1e6 }"
    valgrind --tool=callgrind --callgrind-out-file="$BUNNY_OUT/love-short.out" \
        love "$BUNNY_LOVE" $n -1 >"$BUNNY_OUT/love-short.log" 2>&1
    valgrind --tool=callgrind --callgrind-out-file="$BUNNY_OUT/love-long.out" \
        love "$BUNNY_LOVE" $n -$((BUNNY_FRAMES + 1)) >"$BUNNY_OUT/love-long.log" 2>&1
    awk -v n=$n -v f=$BUNNY_FRAMES \
        -v ta="$(collected "$BUNNY_OUT/love-short.log")" -v tb="$(collected "$BUNNY_OUT/love-long.log")" \
        -v pa="$(inclusive "$BUNNY_OUT/love-short.out" SDL_GL_SwapWindow)" \
        -v pb="$(inclusive "$BUNNY_OUT/love-long.out" SDL_GL_SwapWindow)" "BEGIN {
        t = tb - ta; p = pb - pa
        printf \"%-14s %9.2f %9.2f %9s %9.2f\n\", n \" love\", t / f / 1e6, p / f / 1e6, \"-\", (t - p) / f / 1e6 }"
done
'
