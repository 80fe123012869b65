#!/bin/sh
# Inside a virtual display: starts Pellicor, waits for its dialog and presses Return on it.
# $1: the Pellicor program. $2 "notice": the press must open the chooser's notice (a second window
# of the same title); Return on it, then Escape on the dialog. Ends with Pellicor's exit code (124
# when something timed out).

# A search walks the whole window tree and fails with BadWindow when any window goes away during
# the walk, so a failed search is simply asked again. Only windows on the screen are looked for: a
# window is named before it is mapped, and focusing it then fails with BadMatch.
"$1" &
pellicor=$!

shown() {
  timeout 10 xdotool search --onlyvisible --name '^Quendril Pellicor$' 2>/dev/null
}

# Presses key $2 on window $1 once it is on the screen. A focus the server refused sent no key,
# so it is asked again while the chooser runs.
press() {
  tries=0
  while [ "$tries" -lt 150 ] && kill -0 "$pellicor" 2>/dev/null; do
    if shown | grep -q "^$1\$" && timeout 30 xdotool windowfocus --sync "$1" key "$2"; then
      return 0
    fi
    tries=$((tries + 1))
    sleep 0.2
  done
  echo "$2 could not be pressed on window $1 of display $DISPLAY" >&2
  return 1
}

window=""
waited=0
while [ -z "$window" ] && [ "$waited" -lt 450 ] && kill -0 "$pellicor" 2>/dev/null; do
  window=$(shown | head -n 1)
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
press "$window" Return
if [ "$2" = "notice" ]; then
  notice=""
  waited=0
  while [ -z "$notice" ] && [ "$waited" -lt 450 ] && kill -0 "$pellicor" 2>/dev/null; do
    notice=$(shown | grep -v "^$window\$" | head -n 1)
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
  press "$notice" Return
  # The notice gone, the dialog is still there for another choice: Escape cancels it.
  # A search that failed in passing is not taken for the notice's going.
  gone=0
  while [ "$gone" -lt 2 ]; do
    if shown | grep -q "^$notice\$"; then gone=0; else gone=$((gone + 1)); fi
    sleep 0.2
  done
  press "$window" Escape
fi
wait "$pellicor"
status=$?
if [ "$status" -ne 0 ]; then
  echo "Pellicor ended with $status on display $DISPLAY" >&2
fi
exit "$status"
