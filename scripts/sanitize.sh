#!/usr/bin/env bash
# Builds the program and its tests under a sanitizer in a build folder of its own and runs the whole suite
# there, as ./test.sh does: every test through CTest, then every test binary as a whole, shuffled and repeated.
# Usage: scripts/sanitize.sh address|thread [ctest arguments...]
#   address: AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/
#   thread:  ThreadSanitizer, in build-tsan/ (its suppressions: testing/tsan.supp)
# Arguments after the first go to CTest and skip the whole-binary runs, e.g. `scripts/sanitize.sh thread -R Reader`.
# BRS_JOBS limits the build's parallel jobs (all cores by default).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
case "${1:-}" in
  address) export BRS_SANITIZE=ON BRS_BUILD_DIR="$here/build-asan" ;;
  thread) export BRS_SANITIZE=thread BRS_BUILD_DIR="$here/build-tsan" ;;
  *) echo "usage: $0 address|thread [ctest arguments...]" >&2; exit 2 ;;
esac
shift
# A report fails the binary that made it; ThreadSanitizer goes on after the first so that one run shows all.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=0 report_signal_unsafe=0}"
exec "$here/test.sh" "$@"
