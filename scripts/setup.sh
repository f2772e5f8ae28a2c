#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing, then configures and builds.
# Usage: scripts/setup.sh [build-dir]   (BRS_SANITIZE=ON in the environment builds with ASan/UBSan;
# BRS_SKIP_BUILD=1 only installs, when the build folder holds the program already; BRS_JOBS limits the
# build's parallel jobs)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"

packages=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  packages+=("$pkg")
done < "$here/scripts/packages.txt"
"$here/scripts/install-missing.sh" "${packages[@]}"

if [[ "${BRS_SKIP_BUILD:-0}" == 1 && -x "$build/app/brisval" ]]; then
  exit 0
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Checkouts side by side (git worktrees) share cached objects: paths below their common folder are hashed
# relative to it, and the build folder's own path is left out.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$here")}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BRS_BUILD_TYPE:-RelWithDebInfo}" \
  -DBRS_SANITIZE="${BRS_SANITIZE:-OFF}" "${launcher[@]}" >/dev/null
cmake --build "$build" -j"${BRS_JOBS:-$(nproc)}"
