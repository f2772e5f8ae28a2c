#!/usr/bin/env bash
# Starts ./run.sh as a user would, with a fresh home and XDG folders, on the X server this script runs under:
# the main window must appear with its full title within 60 s and show something; then the program is stopped.
# Usage: RunScriptWindow.sh <source-dir> <build-dir> <version>
set -euo pipefail
source_dir="$1"
build_dir="$2"
version="$3"
title="Brisval - Image Batch Processor - $version"
for tool in xdotool import; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed"; exit 1; }
done
[[ -n "${DISPLAY:-}" ]] || { echo "FAIL: no X server (run under xvfb-run)"; exit 1; }

home="$(mktemp -d)"
pid=""
cleanup() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap cleanup EXIT

env -i PATH="$PATH" DISPLAY="$DISPLAY" XAUTHORITY="${XAUTHORITY:-}" HOME="$home" \
  XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/runtime" BRS_BUILD_DIR="$build_dir" BRS_SKIP_BUILD=1 \
  "$source_dir/run.sh" >"$home/run.log" 2>&1 &
pid=$!
mkdir -p "$home/runtime" && chmod 700 "$home/runtime"

window=""
for ((i = 0; i < 120; i++)); do
  window="$(xdotool search --name "^${title}\$" 2>/dev/null | head -n 1 || true)"
  [[ -n "$window" ]] && break
  # A fresh home is a first start: the program first asks whether it may check for updates. Answer No.
  question="$(xdotool search --name "^Confirm\$" 2>/dev/null | head -n 1 || true)"
  if [[ -n "$question" ]]; then
    xdotool windowfocus --sync "$question" 2>/dev/null || true
    xdotool key --clearmodifiers alt+n 2>/dev/null || true
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: run.sh ended before the window appeared"; cat "$home/run.log"; exit 1
  fi
  sleep 0.5
done
if [[ -z "$window" ]]; then
  echo "FAIL: no window titled \"$title\" within 60 s"; cat "$home/run.log"; exit 1
fi
# Setup had nothing to install.
if grep -q "^Installing:" "$home/run.log"; then
  echo "FAIL: setup installed packages"; cat "$home/run.log"; exit 1
fi
sleep 2
shot="$home/screen.png"
import -window root "$shot"
# A blank screen has one colour; the window shows many.
colours="$(convert "$shot" -format '%k' info:)"
if [[ "${colours:-0}" -lt 16 ]]; then
  echo "FAIL: the screenshot is blank ($colours colours)"; exit 1
fi
[[ -n "${BRS_SCREENSHOT_DIR:-}" ]] && mkdir -p "$BRS_SCREENSHOT_DIR" && cp "$shot" "$BRS_SCREENSHOT_DIR/run-script-window.png"
echo "window \"$title\" shown, screenshot with $colours colours"
echo "1 passed, 0 failed"
