#!/bin/bash
# Sourced by the bunnymark scripts, with $root and $build set:
#   source bench/bunnymark/build_bunnymark.sh COMMAND...
# Installs the Debian package of each COMMAND (named as the command) that is
# missing, then configures and builds the bunnymark program every time, so a
# run never measures a binary older than the sources (ninja does nothing when
# it is up to date).
source "$root/bench/install_packages.sh" "$@"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZLT_BUILD_BENCH=ON -DZLT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target sprite_bunnymark >/dev/null
