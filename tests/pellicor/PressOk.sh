#!/bin/sh
# Inside a virtual display: starts Pellicor, waits for its dialog and presses Return on it.
# $1: the Pellicor program. Ends with Pellicor's exit code (124 when something timed out).
"$1" &
pellicor=$!
window=$(timeout 90 xdotool search --sync --name '^Quendril Pellicor$' | head -n 1)
if [ -z "$window" ]; then
  echo "no Pellicor window appeared" >&2
  kill "$pellicor" 2>/dev/null
  wait "$pellicor"
  exit 124
fi
timeout 30 xdotool windowfocus --sync "$window" key Return
wait "$pellicor"
