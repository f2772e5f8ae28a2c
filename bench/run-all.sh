#!/usr/bin/env bash
# Builds the benchmark programs, then runs every one of them with its peers, one after the other, and writes a
# Markdown table (benchmark, row, peer and its configuration, our figure, the peer's, ours / peer) to paste
# into bench/README.md. The figures only mean something on a quiet machine: the load average is printed
# before and after, with a warning when it is 1 or more.
#
#   bench/run-all.sh [--no-build] [--only REGEX] [--build DIR] [--out DIR]
#
#   --no-build   use the programs as they are in the build folder
#   --only RE    run only the benchmarks whose program name matches the extended regular expression RE
#   --build DIR  the build folder (default: build)
#   --out DIR    where the logs and the table go (default: DIR/bench-results/<date and time>)
#
# Each program's whole output is kept in <out>/<program>.log; the table is <out>/table.md. Programs print their
# compared figures as "summary|row|peer|ours|peer's|unit" lines; for those that do not, the table gives the
# program's own ratio lines. Files the benchmarks write to disk (JPEG encoding with its flush) go to
# <out>/disk, on the same disk as the build folder, not to /dev/shm.
set -euo pipefail

cd "$(dirname "$0")/.."
build=build
only=''
out=''
do_build=1
while [ $# -gt 0 ]; do
    case "$1" in
        --no-build) do_build=0 ;;
        --only) only="$2"; shift ;;
        --build) build="$2"; shift ;;
        --out) out="$2"; shift ;;
        -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
        *) echo "run-all.sh: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done
[ -n "$out" ] || out="$build/bench-results/$(date -u +%Y%m%d-%H%M%S)"

# Every benchmark program of bench/CMakeLists.txt but the helpers the others start.
mapfile -t programs < <(sed -n 's/^add_executable(\(brs_[a-z_0-9]*\) .*/\1/p' bench/CMakeLists.txt |
    grep -v -x -e brs_bench_launch -e brs_bench_vips)
if [ -n "$only" ]; then
    mapfile -t programs < <(printf '%s\n' "${programs[@]}" | grep -E -- "$only" || true)
fi
if [ ${#programs[@]} -eq 0 ]; then
    echo "run-all.sh: no benchmark matches '$only'" >&2
    exit 2
fi

if [ "$do_build" = 1 ]; then
    [ -f "$build/build.ninja" ] || { echo "run-all.sh: $build is not configured (see README.md)" >&2; exit 2; }
    cmake --build "$build" -j3 --target brs_bench_launch brs_bench_vips "${programs[@]}"
fi

mkdir -p "$out/disk"
out="$(cd "$out" && pwd)"
table="$out/table.md"
export QT_QPA_PLATFORM=offscreen

load_check() {
    local load
    load=$(cut -d' ' -f1 /proc/loadavg)
    echo "load average $1: $(cat /proc/loadavg)"
    if awk -v l="$load" 'BEGIN { exit !(l >= 1) }'; then
        echo "WARNING: the load average is $load (1 or more): the figures are taken under load"
    fi
}

# The arguments a program is run with: its defaults, but the JPEG files on disk.
arguments_of() {
    case "$1" in
        brs_bench_jpeg) echo "--dir $out/disk" ;;
        *) echo '' ;;
    esac
}

{
    echo "Benchmarks of $(git rev-parse --short HEAD 2>/dev/null || echo '?'), $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores"
    load_check before
} | tee "$out/load.txt"
started=$(date +%s)
failed=()
for program in "${programs[@]}"; do
    echo "== $program"
    t0=$(date +%s)
    # shellcheck disable=SC2046
    if ! "$build/bench/$program" $(arguments_of "$program") >"$out/$program.log" 2>&1; then
        failed+=("$program")
        echo "   FAILED (see $out/$program.log)"
    fi
    echo "   $(($(date +%s) - t0)) s"
    echo "$(($(date +%s) - t0))" >"$out/$program.seconds"
done
total=$(($(date +%s) - started))
load_check after | tee -a "$out/load.txt"

{
    sed -n '1p' "$out/load.txt"
    grep '^load average\|^WARNING' "$out/load.txt"
    echo "Command: bench/run-all.sh${only:+ --only '$only'}; the whole run took $((total / 60)) min $((total % 60)) s."
    echo
    echo "| benchmark | row | peer, configured as | ours | peer | ours / peer |"
    echo "|---|---|---|---|---|---|"
    for program in "${programs[@]}"; do
        log="$out/$program.log"
        if grep -q '^summary|' "$log"; then
            grep '^summary|' "$log" | awk -F'|' -v p="$program" '{
                ratio = ($5 > 0) ? sprintf("%.2f", $4 / $5) : "-"
                printf("| `%s` | %s | %s | %s %s | %s %s | %s |\n", p, $2, $3, $4, $6, $5, $6, ratio) }'
        else
            # The program's own comparison lines, as it prints them.
            lines=$(grep -i -E 'ratio|faster|/ ?ours|ours ?/' "$log" | head -n 4 | sed 's/|/\\|/g; s/  */ /g' |
                paste -sd ';' - || true)
            printf '| `%s` | %s | (see its log) | | | |\n' "$program" "${lines:-no ratio printed; see its log}"
        fi
    done
    if [ ${#failed[@]} -gt 0 ]; then
        echo
        echo "Failed: ${failed[*]}"
    fi
} >"$table"

echo
cat "$table"
echo
echo "Logs and table: $out (whole run: $((total / 60)) min $((total % 60)) s)"
[ ${#failed[@]} -eq 0 ]
