#!/bin/bash
# Cost of the interpreter's stop-flag polls: mruby's own benchmark scripts
# (benchmark/bm_*.rb of the 3.1.0 source) on the patched and the unpatched
# build of the same config, alternating, best processor time of N rounds
# each; prints the time ratio per script (target: at most 1.03 on every
# script), then the time from setting the flag to joining a script thread in
# an endless loop (target: 100 ms). Run by hand:
#   bash bench/mruby_stop_flag_bench.sh [rounds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-5}"
patched="$(bash "$root/scripts/build_mruby.sh" | tail -n 1)"
unpatched="$(bash "$root/scripts/build_mruby.sh" --unpatched | tail -n 1)"
scripts_dir="$(dirname "$patched")/source/mruby-3.1.0/benchmark"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$root/bench/mruby_bm_runner_build.sh"
mruby_bm_runner_build "$patched" "$work/runner-patched" -DZLT_STOP_LATENCY
mruby_bm_runner_build "$unpatched" "$work/runner-unpatched"

time_of() {  # runner script -> seconds
    local out
    out="$("$1" "$2" 2>&1 >/dev/null)" || { echo "$out" >&2; echo "$(basename "$2") failed" >&2; exit 1; }
    sed -n 's/^seconds //p' <<<"$out" | tail -n 1
}

printf '%-28s %10s %10s %8s\n' script patched unpatched ratio
worst=0
for script in "$scripts_dir"/bm_*.rb; do
    best_p="" best_u=""
    for ((i = 0; i < rounds; i++)); do
        p="$(time_of "$work/runner-patched" "$script")"
        u="$(time_of "$work/runner-unpatched" "$script")"
        best_p="$(python3 -c "print(min(float('$p'), float('${best_p:-inf}')))")"
        best_u="$(python3 -c "print(min(float('$u'), float('${best_u:-inf}')))")"
    done
    ratio="$(python3 -c "print('%.3f' % ($best_p / $best_u))")"
    printf '%-28s %10.4f %10.4f %8s\n' "$(basename "$script")" "$best_p" "$best_u" "$ratio"
    worst="$(python3 -c "print(max($worst, $ratio))")"
done
echo "worst ratio: $worst (target: 1.03)"
"$work/runner-patched" --stop-latency 2>&1 | sed -n 's/^stop_ms \(.*\)/endless loop stopped and joined within: \1 ms, worst of 20 (target: 100 ms)/p'
