#!/bin/bash
# Start-up time on demand: exec to the start menu's first frame against LOVE
# 11.4 exec to the first frame of a trivial game, on one Xvfb, alternating,
# each start in a fresh working directory, one pixel poller for both
# (startup/startup_poll.py); prints the medians of 10 and their ratio
# (target: at most 1.0x). The player runs unpaced (ZOLTA_FPS=0) unless
# ZOLTA_FPS is set (empty: the display's pace); LÖVE runs its default loop
# without the 1 ms sleep (bench/bunnymark/love/unslept_run.lua). Installs
# love when it is missing.
# With --trace, the player alone: where its start-up goes, the medians over
# the runs of each milestone of startup/startup_trace.py (installs strace
# when it is missing).
#   bench/startup.sh [--trace] [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
trace=0
if [ "${1:-}" = --trace ]; then trace=1; shift; fi
runs="${1:-10}"
command -v love >/dev/null || { apt-get update -qq && apt-get install -y -qq love; }
[ "$trace" = 0 ] || command -v strace >/dev/null || { apt-get update -qq && apt-get install -y -qq strace; }
bash "$root/scripts/build.sh" "$root/build" --target zolta
python=/usr/bin/python3
[ -x "$python" ] || python=python3

work="$(mktemp -d)"
trap 'kill $service 2>/dev/null || true; rm -rf "$work"' EXIT
"$python" "$root/service/zolta_service.py" --root "$root/service/sample" >"$work/service.out" &
service=$!
for _ in $(seq 100); do grep -q '^listening' "$work/service.out" 2>/dev/null && break; sleep 0.1; done
port="$(sed -n 's/^listening //p' "$work/service.out")"

# The player's conf names the service of this run.
echo "{\"base_url\": \"http://127.0.0.1:$port\"}" >"$work/conf.json"

export root python runs work trace
export ZOLTA_FPS="${ZOLTA_FPS-0}"
echo "player pace: ZOLTA_FPS=${ZOLTA_FPS:-(empty: the display rate)}"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
    player_dir() {
        dir="$(mktemp -d -p "$work")"; mkdir -p "$dir/resources/conf"
        for part in shaders zolta_mruby system; do ln -s "$root/resources/$part" "$dir/resources/$part"; done
        cp "$work/conf.json" "$dir/resources/conf/conf.json"
    }
    if [ "$trace" = 1 ]; then
        for i in $(seq "$runs"); do
            player_dir
            "$python" "$root/bench/startup/startup_trace.py" "$dir" "$root/build/zolta" >>"$work/trace"
        done
        echo "load $(cut -d" " -f1-3 /proc/loadavg); the medians of $runs runs:"
        "$python" "$root/bench/startup/startup_trace.py" --medians "$work/trace"
        exit 0
    fi
    zolta=(); love_times=()
    for i in $(seq "$runs"); do
        player_dir
        zolta+=("$("$python" "$root/bench/startup/startup_poll.py" "$dir" "$root/build/zolta")")
        dir="$(mktemp -d -p "$work")"; cp "$root/bench/startup/main.lua" "$root/bench/startup/conf.lua" \
            "$root/bench/bunnymark/love/unslept_run.lua" "$dir/"
        love_times+=("$("$python" "$root/bench/startup/startup_poll.py" "$dir" love "$dir")")
    done
    median() { printf "%s\n" "$@" | sort -n | awk "{a[NR]=\$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}"; }
    z="$(median "${zolta[@]}")"; l="$(median "${love_times[@]}")"
    echo "zolta start menu: median ${z} s of ${zolta[*]}"
    echo "love trivial game: median ${l} s of ${love_times[*]}"
    awk -v z="$z" -v l="$l" "BEGIN {printf \"ratio zolta/love: %.2fx (target <= 1.0x)\n\", z / l}"
'
