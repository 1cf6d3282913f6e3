#!/usr/bin/env bash
# Runs a command under a fresh Xvfb display with openbox as the window manager, so
# window geometry, focus and minimising behave as on a desktop.
set -euo pipefail
if [[ -z "${DISPLAY:-}" || "${FORCE_XVFB:-1}" == 1 ]]; then
  # Xvfb picks a free display itself and writes its number once it accepts clients.
  ready=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3> "$ready" 2> /dev/null &
  xvfb=$!
  wm=
  trap 'kill $wm $xvfb 2>/dev/null || true; rm -f "$ready"' EXIT
  for _ in $(seq 100); do [[ -s "$ready" ]] && break; sleep 0.05; done
  [[ -s "$ready" ]] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$ready" | tr -d '[:space:]')"
  openbox --sm-disable > /dev/null 2>&1 &
  wm=$!
  # The window manager is up once it has set its check window on the root.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi
"$@"
