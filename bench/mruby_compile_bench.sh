#!/bin/bash
# What a compile costs as a code grows: the parse and the code generation of
# N statements ("a = 1" lines) on the interpreter with all our patches and on
# the same build without 94-parser-appends.patch, each run its own process,
# the two builds alternating; then the patched build alone on 16 MiB of each
# of the three shapes a large code takes (statements on lines of their own,
# one line of statements, one chain of a && a && ...), which the build
# without the patch takes hours over. Prints the best processor and wall
# time of the rounds. Target: the patched cost per statement flat as N grows.
# Run by hand:
#   bash bench/mruby_compile_bench.sh [rounds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-3}"
sizes=(2000 20000 40000 80000)
patched="$(bash "$root/scripts/build_mruby.sh" | tail -n 1)"
baseline="$(bash "$root/scripts/build_mruby.sh" --without=94-parser-appends.patch | tail -n 1)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$root/bench/mruby_bm_runner_build.sh"
mruby_bm_runner_build "$patched" "$work/runner-patched"
mruby_bm_runner_build "$baseline" "$work/runner-baseline"

python3 - "$work" "${sizes[@]}" <<'END'
import sys
work, sizes = sys.argv[1], [int(n) for n in sys.argv[2:]]
for n in sizes:
    open("%s/statements_%d.rb" % (work, n), "w").write("a = 1\n" * n)
size = 16 << 20
def fill(name, unit, head="", tail="\n"):
    count = (size - len(head) - len(tail)) // len(unit)
    open("%s/%s.rb" % (work, name), "w").write(head + unit * count + tail)
fill("16MiB_statements", "a = 1\n")
fill("16MiB_one_line", "a = 1;")
fill("16MiB_and_chain", " && a", "a = 1\na")
END

# Lines "variant name processor wall compiled".
run() {
    local out
    out="$("$work/runner-$1" --compile-only "$work/$2.rb" 2>&1 >/dev/null)" || { echo "$out" >&2; exit 1; }
    echo "$1 $2 $(sed -n 's/^seconds //p' <<<"$out") $(sed -n 's/^wall //p' <<<"$out")" \
        "$(sed -n 's/^compiled //p' <<<"$out")" >>"$work/results"
}
for size in "${sizes[@]}"; do
    for ((i = 0; i < rounds; i++)); do
        run patched "statements_$size"
        run baseline "statements_$size"
    done
done
for shape in 16MiB_statements 16MiB_one_line 16MiB_and_chain; do
    for ((i = 0; i < rounds; i++)); do run patched "$shape"; done
done

python3 - "$work/results" "$rounds" <<'END'
import sys
best, compiled, order = {}, {}, []
for line in open(sys.argv[1]):
    variant, name, cpu, wall, ok = line.split()
    key = (variant, name)
    if name not in order:
        order.append(name)
    old = best.get(key, (float("inf"), float("inf")))
    best[key] = (min(old[0], float(cpu)), min(old[1], float(wall)))
    compiled[key] = ok == "1"
print("%-18s | %-21s | %-21s" % ("", "with 94-parser-appends", "without it"))
print("%-18s | %10s %10s | %10s %10s" % ("code", "cpu s", "wall s", "cpu s", "wall s"))
for name in order:
    cells = []
    for variant in ("patched", "baseline"):
        if (variant, name) not in best:
            cells.append("%10s %10s" % ("-", "-"))
            continue
        cpu, wall = best[(variant, name)]
        cells.append("%10.3f %10.3f" % (cpu, wall))
    refused = "" if compiled[("patched", name)] else "  (the code generator refuses it)"
    print("%-18s | %s | %s%s" % (name, cells[0], cells[1], refused))
print("the best of %s rounds; compile only (parse and code generation)" % sys.argv[2])
END
