#!/bin/sh
# Inside a virtual display: starts the game, waits for its window and takes pictures of it until
# the game ends by its frame count. The last picture that is not a single colour is kept: the
# screen the game settled on (the loading picture comes before the main menu).
# $1: the game, $2: the picture to keep. Ends with the game's exit code; 124 when the window never
# appeared, 125 when no picture showed anything before the game ended.

# Prints the game's window id, or nothing. A search walks the whole window tree and fails with
# BadWindow when any window goes away during the walk (the game recreates its window when the
# display changes), so a failed search is simply asked again.
find_window() {
  timeout 10 xdotool search --name '^Quendril$' 2>/dev/null | head -n 1
}

"$1" &
game=$!
window=""
waited=0
while [ -z "$window" ] && [ "$waited" -lt 600 ] && kill -0 "$game" 2>/dev/null; do
  window=$(find_window)
  if [ -z "$window" ]; then
    waited=$((waited + 1))
    sleep 0.2
  fi
done
if [ -z "$window" ]; then
  echo "no Quendril window appeared" >&2
  kill "$game" 2>/dev/null
  wait "$game"
  exit 124
fi
shown=0
tries=0
while [ "$tries" -lt 600 ] && kill -0 "$game" 2>/dev/null; do
  tries=$((tries + 1))
  if timeout 30 import -window "$window" "$2.new.png" 2>/dev/null; then
    spread=$(timeout 30 identify -format '%[fx:standard_deviation]' "$2.new.png" 2>/dev/null)
    if [ -n "$spread" ] && [ "$spread" != "0" ]; then
      mv "$2.new.png" "$2"
      shown=1
    fi
  else
    # The window may have been replaced: look for it again.
    found=$(find_window)
    [ -n "$found" ] && window="$found"
  fi
  sleep 0.3
done
rm -f "$2.new.png"
wait "$game"
result=$?
if [ "$result" -eq 0 ] && [ "$shown" -eq 0 ]; then
  echo "the game's window showed a single colour until the game ended" >&2
  exit 125
fi
exit "$result"
