#!/bin/bash
# Sourced by the interpreter benchmarks, with $work a scratch directory:
#   time_of RUNNER SCRIPT       the processor seconds the runner reports
#   instructions RUNNER SCRIPT  the instructions of the script's run (callgrind)
#   best_of ROUNDS A B SCRIPT   "best_a best_b": the least processor seconds of
#                               each runner over ROUNDS, the two alternating
time_of() {
    local out
    out="$("$1" "$2" 2>&1 >/dev/null)" || { echo "$out" >&2; echo "$(basename "$2") failed" >&2; exit 1; }
    sed -n 's/^seconds //p' <<<"$out" | tail -n 1
}

instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" --collect-atstart=no \
        --toggle-collect=mrb_load_exec "$1" "$2" >/dev/null 2>&1
    sed -n 's/^summary: //p' "$work/callgrind.out"
}

best_of() {
    local rounds="$1" a="$2" b="$3" script="$4" best_a="" best_b="" seconds_a seconds_b i
    for ((i = 0; i < rounds; i++)); do
        seconds_a="$(time_of "$a" "$script")" || return 1
        seconds_b="$(time_of "$b" "$script")" || return 1
        best_a="$(python3 -c "print(min(float('$seconds_a'), float('${best_a:-inf}')))")"
        best_b="$(python3 -c "print(min(float('$seconds_b'), float('${best_b:-inf}')))")"
    done
    echo "$best_a $best_b"
}
