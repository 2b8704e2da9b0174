#!/bin/bash
# Runs mruby's own test suite (rake test of the 3.1.0 source) on the patched
# interpreter with the engine's config, proving the patch breaks nothing.
# On demand, not in CI: it builds a separate test variant (a few minutes).
#   test_mruby.sh [--sanitize] [--unpatched]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec bash "$root/scripts/build_mruby.sh" --test "$@"
