#!/usr/bin/env bash
# Checks scripts/fuzz-targets.txt, the one list of fuzz targets: every listed target is named in the
# README's fuzz table and every target named there is listed; each seed folder and dictionary exists and
# holds files; max_len holds the largest seed of each target; the malloc limit is a number or "-".
# (The build checks the list against the targets it defines.) Prints what is wrong; exit 1 when anything is.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
list="$here/scripts/fuzz-targets.txt"
status=0
fail() { echo "$*" >&2; status=1; }

mapfile -t listed < <(awk '!/^#/ && NF { print $1 }' "$list")
[[ ${#listed[@]} -gt 0 ]] || fail "no targets in $list"
dupes="$(printf '%s\n' "${listed[@]}" | sort | uniq -d)"
[[ -z $dupes ]] || fail "listed twice: $dupes"

# The README's fuzz table: the rows between its header "| target | what it fuzzes | seeds |" and the first
# line that is no table row; the targets are the names in backticks in the first column.
mapfile -t documented < <(awk '
  /^\| target \| what it fuzzes \| seeds \|/ { table = 1; next }
  table && !/^\|/ { exit }
  table { split($0, cells, "|"); print cells[2] }' "$here/README.md" | grep -o '`brs_[a-z0-9_]*`' | tr -d '`' | sort -u)
[[ ${#documented[@]} -gt 0 ]] || fail "README.md has no fuzz table"
# Looked up in here-strings, not pipes: grep -q ending early would fail the pipe under pipefail.
documented_text="$(printf '%s\n' "${documented[@]}")"
listed_text="$(printf '%s\n' "${listed[@]}")"
for t in "${listed[@]}"; do
  grep -qx "$t" <<<"$documented_text" || fail "$t is listed but not in the README's fuzz table"
done
for t in "${documented[@]}"; do
  grep -qx "$t" <<<"$listed_text" || fail "the README's fuzz table names $t, which is not listed"
done

# The README's table of last clean runs names every listed target once.
mapfile -t ran < <(awk '
  /^\| target \| minutes \| runs \| date \|/ { table = 1; next }
  table && !/^\|/ { exit }
  table { split($0, cells, "|"); print cells[2] }' "$here/README.md" | grep -o '`brs_[a-z0-9_]*`' | tr -d '`' | sort)
ran_text="$(printf '%s\n' "${ran[@]}")"
for t in "${listed[@]}"; do
  grep -qx "$t" <<<"$ran_text" || fail "$t has no row in the README's table of last clean runs"
done
[[ -z $(uniq -d <<<"$ran_text") ]] || fail "the README's table of last clean runs names a target twice"

while read -r target folder max_len malloc dict seeds; do
  [[ -z $target || $target == \#* ]] && continue
  [[ $max_len =~ ^[0-9]+$ ]] || { fail "$target: max_len '$max_len' is no number"; continue; }
  [[ $malloc == - || $malloc =~ ^[0-9]+$ ]] || fail "$target: malloc limit '$malloc' is no number"
  [[ $dict == - || -f $here/$dict ]] || fail "$target: no dictionary $dict"
  [[ -n $seeds ]] || fail "$target: no seed folder"
  for s in $seeds; do
    if [[ ! -d $here/$s ]] || [[ -z $(find "$here/$s" -type f -print -quit) ]]; then
      fail "$target: no seeds in $s"
      continue
    fi
    # What a fuzz run merged into found/ was found within the max_len of the target that found it (a folder may
    # seed several targets); the hand-made seeds must fit this target's.
    largest="$(find "$here/$s" -type f -not -path '*/found/*' -printf '%s %p\n' | sort -n | tail -1)"
    [[ ${largest%% *} -le $max_len ]] || fail "$target: max_len $max_len cuts its seed ${largest#* } (${largest%% *} bytes)"
  done
done < "$list"
[[ $status -eq 0 ]] && echo "${#listed[@]} fuzz targets: listed, documented, seeded"
exit $status
