#!/usr/bin/env bash
# Installs what is missing, builds, and starts Brisval. BRS_SKIP_BUILD=1 starts the program already built
# (the packages are still checked).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${BRS_BUILD_DIR:-$here/build}"
"$here/scripts/setup.sh" "$build"
if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  exec xvfb-run -a "$build/app/brisval" "$@"
fi
exec "$build/app/brisval" "$@"
