#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: each test on its own through CTest (each with
# a time limit; the tests that need an X server run under xvfb-run as CTest entries of their own), then every test binary once as a whole, shuffled and repeated, so that a test that
# leans on what another left behind fails too. Arguments go to CTest (and skip the whole-binary runs).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${BRS_BUILD_DIR:-$here/build}"
"$here/scripts/setup.sh" "$build"
cd "$build"
# Sanitizer builds run several times slower: their tests get longer limits.
limit=120 whole=900
if [[ -n "${BRS_SANITIZE:-}" && "${BRS_SANITIZE^^}" != OFF ]]; then limit=600 whole=3600; fi
ctest --output-on-failure --timeout "$limit" -j"$(nproc)" "$@"
[[ $# -gt 0 ]] && exit 0

logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT
mapfile -t binaries < <(find . -name 'brs_*_tests' -type f -executable | sort)
pids=()
for binary in "${binaries[@]}"; do
  QT_QPA_PLATFORM=offscreen timeout "$whole" "$binary" --gtest_shuffle --gtest_repeat=2 --gtest_brief=1 \
    >"$logs/$(basename "$binary").log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!binaries[@]}"; do
  name="$(basename "${binaries[$i]}")"
  if wait "${pids[$i]}"; then
    echo "$name: shuffled and repeated, passed"
  else
    echo "$name: shuffled and repeated, FAILED"
    cat "$logs/$name.log"
    status=1
  fi
done
exit $status
