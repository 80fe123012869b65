#!/bin/sh
# Starts a virtual display of its own and the game on it; once the game shows something, the
# display's server is killed as a crashed one goes, or (with "close") another program destroys the
# game's window. The game must then end by itself.
# $1: the game, $2: a file for what the run saw (kept for a failure), $3: "kill" (the default) or
# "close".
# Ends with the game's exit code (128 + the signal for a game that a signal ended); 124 when the
# game went on without its display or window, 125 when the display or the game's picture never came.

seen="$2"
how="${3:-kill}"
: > "$seen"
number="$seen.display"
: > "$number"
# The server takes a free display number and writes it to descriptor 3; it does not reset when
# its last client leaves (a game connecting then would find no display), as a desktop's never does.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 3>"$number" 2>>"$seen" &
server=$!
tries=0
while [ ! -s "$number" ] && [ "$tries" -lt 100 ] && kill -0 "$server" 2>/dev/null; do
  tries=$((tries + 1))
  sleep 0.1
done
if [ ! -s "$number" ]; then
  echo "the virtual display did not start" >>"$seen"
  kill "$server" 2>/dev/null
  exit 125
fi
DISPLAY=":$(cat "$number")"
export DISPLAY
echo "display $DISPLAY" >>"$seen"

"$1" &
game=$!
# The game's loop has drawn once the screen shows more than one colour.
shown=0
tries=0
while [ "$shown" -eq 0 ] && [ "$tries" -lt 600 ] && kill -0 "$game" 2>/dev/null; do
  tries=$((tries + 1))
  if timeout 30 import -window root "$seen.png" 2>>"$seen"; then
    spread=$(timeout 30 identify -format '%[fx:standard_deviation]' "$seen.png" 2>>"$seen")
    if [ -n "$spread" ] && [ "$spread" != "0" ]; then
      shown=1
    fi
  fi
  [ "$shown" -eq 0 ] && sleep 0.3
done
rm -f "$seen.png"
if [ "$shown" -eq 0 ]; then
  echo "the game showed nothing after $tries pictures" >>"$seen"
  kill -KILL "$game" "$server" 2>/dev/null
  wait
  exit 125
fi

if [ "$how" = close ]; then
  echo "the game showed its window; another program destroys it" >>"$seen"
  timeout 30 xdotool search --name '^Quendril$' windowclose >>"$seen" 2>&1
else
  echo "the game showed its window; the server is killed" >>"$seen"
  kill -KILL "$server"
  wait "$server" 2>/dev/null
fi
tries=0
while [ "$tries" -lt 200 ] && kill -0 "$game" 2>/dev/null; do
  tries=$((tries + 1))
  sleep 0.3
done
if kill -0 "$game" 2>/dev/null; then
  echo "the game went on without its display or window" >>"$seen"
  kill -KILL "$game" "$server" 2>/dev/null
  wait
  exit 124
fi
wait "$game"
result=$?
echo "the game ended with $result" >>"$seen"
kill -KILL "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$result"
