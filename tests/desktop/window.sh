# Shared steps of the desktop tests, sourced after the script has set $pid (the app), $work (its
# folder, with the app's output in $work/log), dw and dh (the design size) and defined fail().

# The app's mapped top-level window (GTK may create and drop helper windows of the same name).
find_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Velandra$' 2>/dev/null); do
    xdotool getwindowgeometry "$id" >/dev/null 2>&1 && { echo "$id"; return; }
  done
}

# Waits for the window, then for the app's line saying it is ready (none: a few frames).
wait_window() {
  local ready=${1:-}
  win=""
  for _ in $(seq 100); do
    win=$(find_window)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the app ended before its window opened"
    sleep 0.1
  done
  [ -n "$win" ] || fail "no window appeared"
  if [ -n "$ready" ]; then
    for _ in $(seq 150); do grep -q "$ready" "$work/log" && break; sleep 0.1; done
    grep -q "$ready" "$work/log" || fail "the app did not reach its home screen"
    sleep 0.5
  else
    sleep 1
  fi
  # GTK may replace the first window it mapped: look it up again now that the app is ready.
  win=$(find_window)
  [ -n "$win" ] || fail "the window went away"
  read -r w h < <(xdotool getwindowgeometry --shell "$win" | awk -F= '/WIDTH/{w=$2}/HEIGHT/{h=$2}END{print w, h}')
  [ "${w:-0}" -gt 0 ] || fail "window has no size"
  scale=$(awk -v w="$w" -v h="$h" -v dw="$dw" -v dh="$dh" 'BEGIN{s=w/dw; if (h/dh<s) s=h/dh; print s}')
}

# Window pixels of a design point (show-all fitting, centred).
at() { awk -v w="$w" -v h="$h" -v s="$scale" -v x="$1" -v y="$2" -v dw="$dw" -v dh="$dh" \
         'BEGIN{printf "%d %d", (w-dw*s)/2 + x*s, (h-dh*s)/2 + y*s}'; }
click() { read -r x y < <(at "$1" "$2"); xdotool mousemove --window "$win" "$x" "$y" click 1; }
