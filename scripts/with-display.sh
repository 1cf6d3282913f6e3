#!/usr/bin/env bash
# Runs a command under a fresh Xvfb display with openbox as the window manager, so
# window geometry, focus and minimising behave as on a desktop.
set -euo pipefail
if [[ -z "${DISPLAY:-}" || "${FORCE_XVFB:-1}" == 1 ]]; then
  for n in $(seq 90 140); do [[ -e /tmp/.X11-unix/X$n ]] || { display=":$n"; break; }; done
  Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp > /dev/null 2>&1 &
  xvfb=$!
  trap 'kill $wm $xvfb 2>/dev/null || true' EXIT
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
  openbox --sm-disable > /dev/null 2>&1 &
  wm=$!
  sleep 0.3
fi
"$@"
