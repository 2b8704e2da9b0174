#!/bin/bash
# Collision detection beside Box2D's broad phase (collision_detection_bench):
# the table of N, ours, Box2D, ratio and whether both found the brute
# force's pairs on every frame, then the instructions each side runs per
# frame under callgrind, the figure a busy machine does not move.
#   bench/collision_detection.sh [build-dir] [N...]
# Installs Box2D (Debian libbox2d-dev) and valgrind when missing; Box2D is
# linked into the benchmark only.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build-bench}"
shift || true
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1000 5000 20000 50000)
# World units per Box2D unit: Box2D wants moving bodies of 0.1 to 10 of its
# units; the smallest bodies here are 4 across, and of the scales that keep
# them in that range this one gives Box2D its shortest frames.
unit=40
frames=40

source "$root/bench/install_packages.sh" libbox2d-dev valgrind

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZLT_BUILD_BENCH=ON -DZLT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target collision_detection_bench >/dev/null
bench="$build/bench/collision_detection_bench"

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" "${sizes[@]}" -frames "$frames" -unit "$unit"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "instructions per frame (callgrind, the same $frames frames after the warm-up, no brute force):"
printf "%7s %14s %14s %6s\n" N ours Box2D ratio
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for n in "${sizes[@]}"; do
    # The warm-up frames are counted too; a second run of warm-up alone is
    # taken off, so what remains is the timed frames.
    for run in full warm; do
        count=$frames
        [[ $run == warm ]] && count=1
        valgrind --tool=callgrind --callgrind-out-file="$out/$run" --collect-atstart=no \
            --toggle-collect='*ours_pass*' --toggle-collect='*box2d_pass*' \
            "$bench" "$n" -frames "$count" -unit "$unit" -nocheck >/dev/null 2>&1
        callgrind_annotate --inclusive=yes "$out/$run" 2>/dev/null |
            awk -v run="$run" '/ours_pass\(/ && !o { gsub(",", "", $1); print run, "ours", $1; o = 1 }
                               /box2d_pass\(/ && !b { gsub(",", "", $1); print run, "box2d", $1; b = 1 }'
    done >"$out/counts"
    awk -v n="$n" -v frames="$frames" '
        { c[$1 " " $2] = $3 }
        END {
            ours = (c["full ours"] - c["warm ours"]) / (frames - 1)
            box2d = (c["full box2d"] - c["warm box2d"]) / (frames - 1)
            printf "%7d %14.0f %14.0f %6.2f\n", n, ours, box2d, ours / box2d
        }' "$out/counts"
done
