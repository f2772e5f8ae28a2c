#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: each test on its own through CTest (each with
# a time limit; the tests that need an X server run under xvfb-run as CTest entries of their own, those labelled
# "alone" one at a time after the others), then every test binary once as a whole, shuffled and repeated, so that a test that
# leans on what another left behind fails too. Arguments go to CTest (and skip the whole-binary runs).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${BRS_BUILD_DIR:-$here/build}"
"$here/scripts/setup.sh" "$build"
cd "$build"
logs="$(mktemp -d)"
# Every test runs with a fresh temporary folder of its own; whatever is left in it afterwards is named and
# fails the run. Left out of the check: what Qt and the X server keep there for themselves while a process
# runs (Qt's runtime folder when XDG_RUNTIME_DIR is not set, xvfb-run's folder of an X server still ending).
scratch="$(mktemp -d)"
# Open to every user, as the system's own temporary folder is: some tests work there as another user.
chmod 1777 "$scratch"
trap 'rm -rf "$logs" "$scratch"' EXIT
export TMPDIR="$scratch"
leftovers() {
  find "$scratch" -mindepth 1 -maxdepth 1 ! -name 'runtime-*' ! -name 'xvfb-run.*' -printf '%f\n' | sort
}
check_leftovers() {
  local left
  left="$(leftovers)"
  [[ -z $left ]] && return 0
  echo "tests left these in the temporary folder $scratch:"
  sed 's/^/  /' <<<"$left"
  return 1
}
# Sanitizer builds run several times slower: their tests get longer limits.
limit=120 whole=900
if [[ -n "${BRS_SANITIZE:-}" && "${BRS_SANITIZE^^}" != OFF ]]; then limit=600 whole=3600; fi
ctest_status=0
ctest --output-on-failure --timeout "$limit" -j"$(nproc)" -LE '^alone$' "$@" || ctest_status=$?
# The end-to-end entries that watch the window's timing run one at a time, on a machine left to them.
ctest --output-on-failure --timeout "$limit" -j1 -L '^alone$' "$@" || ctest_status=$?
if [[ $# -gt 0 ]]; then
  check_leftovers || ctest_status=1
  exit "$ctest_status"
fi
if [[ $ctest_status -ne 0 ]]; then
  check_leftovers || true
  exit "$ctest_status"
fi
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
check_leftovers || status=1
exit $status
