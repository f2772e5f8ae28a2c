#!/usr/bin/env bash
# Runs a command under the openbox window manager on the X server of $DISPLAY (as xvfb-run gives it): the
# manager is started, the command runs once the manager manages the screen, and the manager is stopped after.
# Exits with the command's status. Usage: with-window-manager.sh command [argument...]
set -uo pipefail
[[ -n "${DISPLAY:-}" ]] || { echo "with-window-manager.sh: no DISPLAY (run it under xvfb-run)" >&2; exit 2; }
command -v openbox >/dev/null || { echo "with-window-manager.sh: openbox is not installed" >&2; exit 2; }
ready="$(mktemp -d)"
trap 'rm -rf "$ready"' EXIT
# Openbox runs the --startup command once it manages the screen; no session manager, no autostart.
openbox --sm-disable --startup "touch $ready/managing" >"$ready/openbox.log" 2>&1 &
manager=$!
for _ in $(seq 1 200); do
  [[ -e "$ready/managing" ]] && break
  kill -0 "$manager" 2>/dev/null || break
  sleep 0.05
done
if [[ ! -e "$ready/managing" ]]; then
  echo "with-window-manager.sh: openbox did not start managing the screen" >&2
  cat "$ready/openbox.log" >&2
  kill "$manager" 2>/dev/null
  exit 2
fi
"$@"
status=$?
kill "$manager" 2>/dev/null
wait "$manager" 2>/dev/null
exit $status
