#!/bin/bash
# Sourced by the benchmark scripts: installs each Debian PACKAGE that is not
# installed yet (what only a benchmark needs stays out of the player's list).
#   source bench/install_packages.sh PACKAGE...
missing=()
for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; else sudo=""; fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q "${missing[@]}"
fi
