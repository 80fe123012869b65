#!/bin/sh
# Inside a virtual display: starts Pellicor, waits for its dialog and presses Return on it.
# $1: the Pellicor program. $2 "notice": the press must open the chooser's notice (a second window
# of the same title); Return on it, then Escape on the dialog. Ends with Pellicor's exit code (124
# when something timed out).

# A search walks the whole window tree and fails with BadWindow when any window goes away during
# the walk, so a failed search is simply asked again.
"$1" &
pellicor=$!
window=""
waited=0
while [ -z "$window" ] && [ "$waited" -lt 450 ] && kill -0 "$pellicor" 2>/dev/null; do
  window=$(timeout 10 xdotool search --name '^Quendril Pellicor$' 2>/dev/null | head -n 1)
  if [ -z "$window" ]; then
    waited=$((waited + 1))
    sleep 0.2
  fi
done
if [ -z "$window" ]; then
  echo "no Pellicor window appeared on display $DISPLAY" >&2
  kill "$pellicor" 2>/dev/null
  wait "$pellicor"
  exit 124
fi
if ! timeout 30 xdotool windowfocus --sync "$window" key Return; then
  echo "Return could not be pressed on window $window of display $DISPLAY" >&2
fi
if [ "$2" = "notice" ]; then
  notice=""
  waited=0
  while [ -z "$notice" ] && [ "$waited" -lt 450 ] && kill -0 "$pellicor" 2>/dev/null; do
    notice=$(timeout 10 xdotool search --name '^Quendril Pellicor$' 2>/dev/null | grep -v "^$window\$" | head -n 1)
    if [ -z "$notice" ]; then
      waited=$((waited + 1))
      sleep 0.2
    fi
  done
  if [ -z "$notice" ]; then
    echo "no notice appeared over the Pellicor dialog on display $DISPLAY" >&2
    kill "$pellicor" 2>/dev/null
    wait "$pellicor"
    exit 124
  fi
  timeout 30 xdotool windowfocus --sync "$notice" key Return
  # The notice gone, the dialog is still there for another choice: Escape cancels it.
  while timeout 10 xdotool search --name '^Quendril Pellicor$' 2>/dev/null | grep -q "^$notice\$"; do
    sleep 0.2
  done
  timeout 30 xdotool windowfocus --sync "$window" key Escape
fi
wait "$pellicor"
status=$?
if [ "$status" -ne 0 ]; then
  echo "Pellicor ended with $status on display $DISPLAY" >&2
fi
exit "$status"
