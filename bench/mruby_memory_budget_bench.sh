#!/bin/bash
# Cost of the memory budget: the scripts of bench/mruby_memory_budget/ (small
# Arrays, Hashes, objects with instance variables, Strings, garbage churn
# beside a large live set, and a Float loop that allocates nothing) on an
# interpreter the player's own wrapper opens, so that every block goes
# through the player's allocation function and allocation monitor. "after"
# is this tree (the wrapper counting against a 1 GiB budget, the interpreter
# with every patch); "before" is the tree of the commit before the budget
# came in (its wrapper, the interpreter --without=92-out-of-memory.patch),
# both compiled here the same way. Prints each script's instructions
# (callgrind, the script's run only) and its best processor time of N
# rounds on both sides, then the allocating scripts' instructions together
# (target: at most 1% more) and the Float loop's (target: at most 0.3%).
# Run by hand:
#   bash bench/mruby_memory_budget_bench.sh [rounds] [--before=<commit>]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rounds="${1:-3}"
before=""
for arg in "$@"; do
    case "$arg" in --before=*) before="${arg#--before=}" ;; esac
done
if [[ -z $before ]]; then
    added="$(git -C "$root" log --diff-filter=A --format=%H -- third_party/mruby/92-out-of-memory.patch | tail -n 1)"
    [[ -n $added ]] || { echo "no commit adds 92-out-of-memory.patch; give --before=<commit>" >&2; exit 2; }
    before="$added^"
fi
source "$root/bench/install_packages.sh" valgrind
after_prefix="$(bash "$root/scripts/build_mruby.sh" | tail -n 1)"
before_prefix="$(bash "$root/scripts/build_mruby.sh" --without=92-out-of-memory.patch | tail -n 1)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/before"
git -C "$root" archive "$before" src | tar -x -C "$work/before"

build_runner() {  # source-root mruby-prefix output [flag...]
    local tree="$1" prefix="$2" output="$3" define defines=() sources
    shift 3
    while read -r define; do [[ -n $define ]] && defines+=("-D$define"); done <"$prefix/defines.txt"
    # The library's flags (RelWithDebInfo) on the sources zlt_core and
    # zlt_mruby are made of, the global operators included.
    sources=("$tree"/src/system/*.cpp "$tree"/src/math/*.cpp "$tree"/src/geometry/*.cpp "$tree"/src/mruby/*.cpp)
    mkdir -p "$output.o"
    local source object objects=()
    for source in "${sources[@]}" "$root/bench/mruby_memory_budget_runner.cpp"; do
        object="$output.o/$(basename "$source" .cpp).o"
        objects+=("$object")
        # A few at a time: the machine is shared.
        while (($(jobs -r | wc -l) >= 6)); do wait -n; done
        c++ -O2 -g1 -DNDEBUG -std=c++17 -pthread "${defines[@]}" "$@" -I"$tree/src" -I"$prefix/include" \
            -c "$source" -o "$object" &
    done
    while (($(jobs -r | wc -l) > 0)); do wait -n; done
    c++ -pthread "${objects[@]}" "$prefix/lib/libmruby.a" -lm -o "$output"
}
build_runner "$root" "$after_prefix" "$work/runner-after"
build_runner "$work/before" "$before_prefix" "$work/runner-before" -DZLT_BEFORE_BUDGET

source "$root/bench/mruby_bench_measure.sh"

echo "after: $(git -C "$root" rev-parse --short HEAD) and its working tree; before: $(git -C "$root" rev-parse --short "$before")"
printf '%-16s %14s %14s %8s %10s %10s %8s\n' script "instr after" "instr before" ratio "s after" "s before" ratio
sum_after=0 sum_before=0
for script in "$root"/bench/mruby_memory_budget/*.rb; do
    name="$(basename "$script" .rb)"
    count_a="$(instructions "$work/runner-after" "$script")"
    count_b="$(instructions "$work/runner-before" "$script")"
    best="$(best_of "$rounds" "$work/runner-after" "$work/runner-before" "$script")"
    read -r best_a best_b <<<"$best"
    printf '%-16s %14s %14s %8s %10.4f %10.4f %8s\n' "$name" "$count_a" "$count_b" \
        "$(python3 -c "print('%.4f' % ($count_a / $count_b))")" "$best_a" "$best_b" \
        "$(python3 -c "print('%.3f' % ($best_a / $best_b))")"
    if [[ $name == float_loop ]]; then
        float_ratio="$(python3 -c "print('%.4f' % ($count_a / $count_b))")"
    else
        sum_after=$((sum_after + count_a)) sum_before=$((sum_before + count_b))
    fi
done
echo "allocating scripts together: $(python3 -c "print('%.4f' % ($sum_after / $sum_before))") of the instructions before (target: at most 1.01)"
echo "the Float loop: ${float_ratio:-none} of the instructions before (target: at most 1.003)"
