#!/bin/bash
# Cost of a new Symbol as the table grows: a script makes N distinct Symbols
# ("s0".to_sym, "s1".to_sym, ...) on the interpreter with all our patches and
# on the same build without 91-symbol-table.patch, each run its own process,
# the two builds alternating. Prints per size and Symbol the best processor
# and wall time of the rounds and the instructions of one run (callgrind,
# the script's run only). Target: the patched cost per Symbol at 1,000,000
# as at 10,000. Without the patch the cost grows with the table: its runs
# stop at BASELINE_MAX Symbols (1,000,000 take it some 30 minutes a round)
# and its instruction counts at 30,000. Run by hand:
#   bash bench/mruby_symbol_table_bench.sh [rounds] [BASELINE_MAX]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-3}"
baseline_max="${2:-100000}"
counted_baseline_max=30000
sizes=(10000 30000 100000 300000 1000000)
source "$root/bench/install_packages.sh" valgrind
patched="$(bash "$root/scripts/build_mruby.sh" | tail -n 1)"
baseline="$(bash "$root/scripts/build_mruby.sh" --without=91-symbol-table.patch | tail -n 1)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$root/bench/mruby_bm_runner_build.sh"
mruby_bm_runner_build "$patched" "$work/runner-patched"
mruby_bm_runner_build "$baseline" "$work/runner-baseline"

# Lines "variant size processor wall" and "variant size count instructions".
for size in "${sizes[@]}"; do
    printf 'i = 0\nwhile i < %d\n  "s#{i}".to_sym\n  i += 1\nend\n' "$size" >"$work/symbols_$size.rb"
    variants=(patched)
    ((size <= baseline_max)) && variants+=(baseline)
    for ((i = 0; i < rounds; i++)); do
        for variant in "${variants[@]}"; do
            out="$("$work/runner-$variant" "$work/symbols_$size.rb" 2>&1 >/dev/null)" || { echo "$out" >&2; exit 1; }
            echo "$variant $size $(sed -n 's/^seconds //p' <<<"$out") $(sed -n 's/^wall //p' <<<"$out")" \
                >>"$work/results"
        done
    done
    for variant in "${variants[@]}"; do
        [[ $variant == baseline ]] && ((size > counted_baseline_max)) && continue
        valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" --collect-atstart=no \
            --toggle-collect=mrb_load_exec "$work/runner-$variant" "$work/symbols_$size.rb" >/dev/null 2>&1
        echo "$variant $size count $(sed -n 's/^summary: //p' "$work/callgrind.out")" >>"$work/results"
    done
done

python3 - "$work/results" "$rounds" "${sizes[@]}" <<'END'
import sys
best, counts = {}, {}
for line in open(sys.argv[1]):
    variant, size, a, b = line.split()
    key = (variant, int(size))
    if a == "count":
        counts[key] = int(b)
    else:
        old = best.get(key, (float("inf"), float("inf")))
        best[key] = (min(old[0], float(a)), min(old[1], float(b)))
print("%9s | %-31s | %-31s" % ("", "with 91-symbol-table.patch", "without it"))
print("%9s | %9s %9s %11s | %9s %9s %11s" % ("Symbols", "cpu ns", "wall ns", "instr", "cpu ns", "wall ns", "instr"))
for size in map(int, sys.argv[3:]):
    cells = []
    for variant in ("patched", "baseline"):
        cpu, wall = best.get((variant, size), (None, None))
        count = counts.get((variant, size))
        cells.append("%9s %9s %11s" % tuple("-" if v is None else "%.1f" % (v * scale / size)
                                             for v, scale in ((cpu, 1e9), (wall, 1e9), (count, 1))))
    print("%9d | %s | %s" % (size, cells[0], cells[1]))
print("per Symbol: the best of %s rounds (processor, wall time), the instructions of one run" % sys.argv[2])
END
