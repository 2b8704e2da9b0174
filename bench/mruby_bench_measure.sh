#!/bin/bash
# Sourced by the interpreter benchmarks, with $work a scratch directory:
#   time_of RUNNER SCRIPT       the processor seconds the runner reports
#   instructions RUNNER SCRIPT  the instructions of the script's run (callgrind)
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
