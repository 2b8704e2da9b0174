#!/bin/bash
# Installs every Debian package listed in debian_packages.txt, then fetches
# the interpreter's source once (a cached no-op afterwards).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mapfile -t packages < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/debian_packages.txt" | grep -v '^$')

missing=()
for p in "${packages[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; else sudo=""; fi

# The interpreter is built from Debian's source package (scripts/build_mruby.sh):
# source entries mirroring the binary ones of the archive this machine uses.
deb_src=/etc/apt/sources.list.d/zolta-deb-src.sources
need_update=0
if [[ ! -e $deb_src && -e /etc/apt/sources.list.d/debian.sources ]]; then
    sed -e 's/^Types:[[:space:]]*deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        $sudo tee $deb_src >/dev/null
    need_update=1
fi
if [[ ${#missing[@]} -eq 0 ]]; then
    if [[ $need_update -eq 1 ]]; then $sudo apt-get update -q; fi
else
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    # Servers among the packages (nginx) are started by our tests on loopback
    # ports only; keep the package scripts from starting them system-wide.
    policy=/usr/sbin/policy-rc.d
    made_policy=0
    if [[ ! -e $policy ]]; then
        printf '#!/bin/sh\nexit 101\n' | $sudo tee $policy >/dev/null
        $sudo chmod +x $policy
        made_policy=1
    fi
    trap '[[ $made_policy -eq 1 ]] && $sudo rm -f $policy' EXIT
    $sudo apt-get update -q
    $sudo apt-get install -y -q "${missing[@]}"
fi
bash "$here/build_mruby.sh" --fetch-source
