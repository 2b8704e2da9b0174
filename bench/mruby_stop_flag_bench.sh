#!/bin/bash
# Cost of the interpreter's stop-flag polls: mruby's own benchmark scripts
# (benchmark/bm_*.rb of the 3.1.0 source) on the patched and the unpatched
# build of the same config, alternating, best processor time of N rounds
# each; prints the time ratio per script (target: at most 1.03 on every
# script), then the time from setting the flag to joining a script thread in
# an endless loop (target: 100 ms). With --without=NN-name.patch the other
# side is the build with every patch but that one, and each script's
# instructions (callgrind, the script's run only) are counted on both sides
# too (target: at most 1% more). Run by hand:
#   bash bench/mruby_stop_flag_bench.sh [rounds] [--without=NN-name.patch]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-5}"
against="${2:---unpatched}"
patched="$(bash "$root/scripts/build_mruby.sh" | tail -n 1)"
unpatched="$(bash "$root/scripts/build_mruby.sh" "$against" | tail -n 1)"
counting=0
if [[ $against == --without=* ]]; then
    counting=1
    source "$root/bench/install_packages.sh" valgrind
fi
scripts_dir="$(dirname "$patched")/source/mruby-3.1.0/benchmark"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$root/bench/mruby_bm_runner_build.sh"
mruby_bm_runner_build "$patched" "$work/runner-patched" -DZLT_STOP_LATENCY
mruby_bm_runner_build "$unpatched" "$work/runner-unpatched"

source "$root/bench/mruby_bench_measure.sh"

echo "patched: every patch; unpatched: ${against#--}"
printf '%-28s %10s %10s %8s' script patched unpatched ratio
((counting)) && printf ' %14s %14s %8s' "instr patched" "instr unpat." ratio
printf '\n'
worst=0 worst_count=0
for script in "$scripts_dir"/bm_*.rb; do
    best="$(best_of "$rounds" "$work/runner-patched" "$work/runner-unpatched" "$script")"
    read -r best_p best_u <<<"$best"
    ratio="$(python3 -c "print('%.3f' % ($best_p / $best_u))")"
    printf '%-28s %10.4f %10.4f %8s' "$(basename "$script")" "$best_p" "$best_u" "$ratio"
    if ((counting)); then
        count_p="$(instructions "$work/runner-patched" "$script")"
        count_u="$(instructions "$work/runner-unpatched" "$script")"
        count_ratio="$(python3 -c "print('%.4f' % ($count_p / $count_u))")"
        printf ' %14s %14s %8s' "$count_p" "$count_u" "$count_ratio"
        worst_count="$(python3 -c "print(max($worst_count, $count_ratio))")"
    fi
    printf '\n'
    worst="$(python3 -c "print(max($worst, $ratio))")"
done
echo "worst ratio: $worst (target: 1.03)"
((counting)) && echo "worst instruction ratio: $worst_count (target: 1.01)"
"$work/runner-patched" --stop-latency 2>&1 | sed -n 's/^stop_ms \(.*\)/endless loop stopped and joined within: \1 ms, worst of 20 (target: 100 ms)/p'
