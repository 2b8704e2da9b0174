#!/bin/bash
# Installs what is missing, builds and runs the player from the project root.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install_dependencies.sh"
bash "$root/scripts/build.sh" "$root/build"
cd "$root"
exec "$root/build/zolta" "$@"
