#!/bin/bash
# Runs mruby's own test suite (rake test of the 3.1.0 source) on the patched
# interpreter with the engine's config. The assertions of what the patches
# change on purpose (3.1's integer division, domain errors, Float and Time
# text, ...) fail; nothing else may.
# On demand, not in CI: it builds a separate test variant (a few minutes).
#   test_mruby.sh [--sanitize] [--unpatched]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
exec bash "$root/scripts/build_mruby.sh" --test "$@"
