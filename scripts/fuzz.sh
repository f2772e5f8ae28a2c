#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan in build-fuzz/ and runs them on their seeds.
# Usage: scripts/fuzz.sh [seconds=60] [target...|all]   (default target: brs_stream_fuzzer)
# The targets, their seeds, max_len and malloc limits are listed in scripts/fuzz-targets.txt. Several
# targets run side by side, BRS_FUZZ_PARALLEL at once (default 4); an input that keeps a target busy for
# BRS_FUZZ_TIMEOUT seconds (default 30) is a finding like a crash; each one's log is kept in
# build-fuzz/fuzz-logs/<target>.log and a line per target says how it ended and how many runs it made.
# New inputs go to a scratch folder per target; the committed seed corpus is only read, unless
# BRS_FUZZ_MERGE=1: then after a clean run the inputs that reach code the seeds do not are merged,
# minimised (libFuzzer's -merge=1), into the subfolder found/ of the target's first seed folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
list="$here/scripts/fuzz-targets.txt"
build="$here/build-fuzz"

targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(brs_stream_fuzzer)
if [[ ${targets[0]} == all ]]; then
  mapfile -t targets < <(awk '!/^#/ && NF { print $1 }' "$list")
fi
for t in "${targets[@]}"; do
  awk -v t="$t" '$1 == t { found = 1 } END { exit !found }' "$list" || { echo "unknown fuzz target $t" >&2; exit 2; }
done

# clang and its runtime (libFuzzer, sanitizers) are needed only here, so they are not in packages.txt.
"$here/scripts/install-missing.sh" clang libclang-rt-dev

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Checkouts side by side (git worktrees) share cached objects: paths below their common folder are hashed
# relative to it, and the build folder's own path is left out.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$here")}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRS_FUZZ=ON \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j"${BRS_FUZZ_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}" --target "${targets[@]}"

logs="$build/fuzz-logs"
mkdir -p "$logs"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs one target for the given time; its log goes to fuzz-logs/<target>.log.
run_one() {
  local target="$1" folder max_len malloc dict seeds=() extra=()
  read -r _ folder max_len malloc dict seeds_text < <(awk -v t="$target" '$1 == t' "$list")
  for s in $seeds_text; do seeds+=("$here/$s"); done
  [[ $malloc != - ]] && extra+=(-malloc_limit_mb="$malloc")
  [[ $dict != - ]] && extra+=(-dict="$here/$dict")
  mkdir -p "$work/$target"
  "$build/$folder/$target" "$work/$target" "${seeds[@]}" -max_total_time="$seconds" -max_len="$max_len" \
    -rss_limit_mb=2048 -timeout="${BRS_FUZZ_TIMEOUT:-30}" "${extra[@]}" >"$logs/$target.log" 2>&1 || return
  if [[ ${BRS_FUZZ_MERGE:-0} == 1 ]]; then
    # The merge starts from a copy of the seeds, so that only inputs reaching code they do not are kept; those
    # go into found/ below the first seed folder (the fuzzer reads seed folders with their subfolders, the unit
    # tests that replay the hand-made seeds only the top level).
    local into="$work/$target.merge"
    mkdir -p "$into" "${seeds[0]}/found"
    find "${seeds[@]}" -type f -exec cp -t "$into" {} +
    find "$into" -type f -printf '%f\n' | sort >"$work/$target.before"
    "$build/$folder/$target" -merge=1 -max_len="$max_len" -rss_limit_mb=2048 "${extra[@]}" "$into" \
      "$work/$target" >"$logs/$target.merge.log" 2>&1 || return
    find "$into" -type f -printf '%f\n' | sort | comm -13 "$work/$target.before" - |
      while read -r name; do mv "$into/$name" "${seeds[0]}/found/"; done
  fi
}

parallel="${BRS_FUZZ_PARALLEL:-4}"
declare -A pids=()
status=0
report() {
  local target="$1" code="$2" runs
  # A target that crashed has no "Done" line: the search finds nothing, which must not end the script (and
  # with it the other targets' runs, whose scratch folder the exit removes).
  runs="$(grep -o 'Done [0-9]* runs' "$logs/$target.log" | tail -1 | awk '{ print $2 }' || true)"
  if [[ $code -eq 0 ]]; then
    echo "$target: clean, ${runs:-?} runs in $seconds s ($(date -u +%F))"
    # One line per clean run, for the README's table of last clean runs.
    echo "$target $seconds ${runs:-?} $(date -u +%F)" >>"$logs/clean-runs.txt"
  else
    echo "$target: FAILED (exit $code), see $logs/$target.log" >&2
    status=1
  fi
}
wait_one() {
  local done_pid code=0
  wait -n -p done_pid "${!pids[@]}" || code=$?
  report "${pids[$done_pid]}" "$code"
  unset "pids[$done_pid]"
}
if [[ ${#targets[@]} -eq 1 ]]; then
  # One target: its output on the terminal, as libFuzzer writes it.
  run_one "${targets[0]}" || { status=$?; }
  tail -5 "$logs/${targets[0]}.log"
  report "${targets[0]}" "$status"
  exit "$status"
fi
for t in "${targets[@]}"; do
  while [[ ${#pids[@]} -ge $parallel ]]; do wait_one; done
  run_one "$t" &
  pids[$!]="$t"
done
while [[ ${#pids[@]} -gt 0 ]]; do wait_one; done
exit "$status"
