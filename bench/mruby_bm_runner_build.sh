#!/bin/bash
# Sourced by the interpreter benchmarks:
#   mruby_bm_runner_build PREFIX OUTPUT [FLAG...]
# compiles bench/mruby_bm_runner.cpp against the interpreter build at PREFIX
# (a line of scripts/build_mruby.sh) with the defines that build was made with.
mruby_bm_runner_build() {
    local prefix="$1" output="$2" define defines=()
    shift 2
    while read -r define; do [[ -n $define ]] && defines+=("-D$define"); done <"$prefix/defines.txt"
    c++ -O2 -std=c++17 -pthread "${defines[@]}" "$@" -I"$prefix/include" \
        "$(dirname "${BASH_SOURCE[0]}")/mruby_bm_runner.cpp" "$prefix/lib/libmruby.a" -lm -o "$output"
}
