#!/bin/bash
# Sourced by the bunnymark scripts, with $root and $build set:
#   source bench/bunnymark/build_bunnymark.sh COMMAND...
# Installs the Debian package of each COMMAND (named as the command) that is
# missing, then configures and builds the bunnymark program every time, so a
# run never measures a binary older than the sources (ninja does nothing when
# it is up to date).
missing=()
for tool in "$@"; do
    command -v "$tool" >/dev/null || missing+=("$tool")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; else sudo=""; fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q "${missing[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZLT_BUILD_BENCH=ON -DZLT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target sprite_bunnymark >/dev/null
