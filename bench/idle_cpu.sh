#!/bin/bash
# The idle start menu's processor use on demand, paced (the default) and
# unpaced (ZOLTA_FPS=0), rounds alternating, each start in a fresh working
# directory on one Xvfb of its own: CPU time of all the player's threads over the
# measured seconds from /proc, the frames presented and the main loop's
# passes meanwhile (bench/idle/idle_cpu.py; frame_counter.so counts them).
# Target: at most 0.25 of a core paced.
#   bench/idle_cpu.sh [seconds] [rounds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-10}"
rounds="${2:-3}"
bash "$root/scripts/build.sh" "$root/build"
python=/usr/bin/python3
[ -x "$python" ] || python=python3

work="$(mktemp -d)"
trap 'kill $service 2>/dev/null || true; rm -rf "$work"' EXIT
cc -O2 -shared -fPIC -o "$work/frame_counter.so" "$root/bench/idle/frame_counter.c" -ldl
"$python" "$root/service/zolta_service.py" --root "$root/service/sample" >"$work/service.out" &
service=$!
for _ in $(seq 100); do grep -q '^listening' "$work/service.out" 2>/dev/null && break; sleep 0.1; done
port="$(sed -n 's/^listening //p' "$work/service.out")"
echo "{\"base_url\": \"http://127.0.0.1:$port\"}" >"$work/conf.json"

"$python" "$root/bench/idle/idle_cpu.py" \
    "$root/build/zolta" "$root" "$work/conf.json" "$work/frame_counter.so" "$seconds" "$rounds"
