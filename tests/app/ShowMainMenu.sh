#!/bin/sh
# Inside a virtual display: starts the game and takes pictures of the screen until the game ends by
# its frame count. The last picture that is not a single colour is kept: the screen the game settled
# on (the loading picture comes before the main menu). The screen holds nothing but the game's
# window, so no window has to be looked for: a search walks the window tree and fails outright when
# any window goes away during the walk.
# $1: the game, $2: the picture to keep, $3: a file for what the run saw (kept for a failure).
# Ends with the game's exit code; 125 when no picture showed anything before the game ended.

seen="$3"
: > "$seen"
"$1" &
game=$!
shown=0
tries=0
while [ "$tries" -lt 2000 ] && kill -0 "$game" 2>/dev/null; do
  tries=$((tries + 1))
  if timeout 30 import -window root "$2.new.png" 2>>"$seen"; then
    spread=$(timeout 30 identify -format '%[fx:standard_deviation]' "$2.new.png" 2>>"$seen")
    if [ -n "$spread" ] && [ "$spread" != "0" ]; then
      mv "$2.new.png" "$2"
      shown=$((shown + 1))
    fi
  fi
  # What was on the screen, now and then, for a failure.
  if [ $((tries % 10)) -eq 1 ]; then
    echo "picture $tries, $shown showed something; windows:" >>"$seen"
    timeout 10 xwininfo -root -children >>"$seen" 2>&1
  fi
  sleep 0.3
done
rm -f "$2.new.png"
wait "$game"
result=$?
echo "the game ended with $result after $tries pictures, $shown of them showing something" >>"$seen"
if [ "$result" -eq 0 ] && [ "$shown" -eq 0 ]; then
  echo "the screen showed a single colour until the game ended" >&2
  exit 125
fi
exit "$result"
