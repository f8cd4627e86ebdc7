# Shared steps of the desktop tests, sourced after the script has set $pid (the app), $work (its
# folder, with the app's output in $work/log), dw and dh (the design size) and defined fail().

# The app's mapped top-level window (GTK may create and drop helper windows of the same name).
find_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Velandra$' 2>/dev/null); do
    xdotool getwindowgeometry "$id" >/dev/null 2>&1 && { echo "$id"; return; }
  done
}

# The mapped window and its size, as "id width height" (empty when there is none).
window_now() {
  local id
  id=$(find_window)
  [ -n "$id" ] || return 0
  xdotool getwindowgeometry --shell "$id" 2>/dev/null |
    awk -F= -v id="$id" '/WIDTH/{w=$2}/HEIGHT/{h=$2}END{if (w > 0 && h > 0) print id, w, h}'
}

# Waits for the window, then for the app's line saying it is ready (if any), then until the
# window stands still: GTK may replace the first window it maps, and resizes it once. Still
# means the same window at the same size a quarter second apart, and the app has drawn it.
wait_window() {
  local ready=${1:-} now="" last=""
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
  fi
  for _ in $(seq 80); do
    now=$(window_now)
    if [ -n "$now" ] && [ "$now" = "$last" ] && drawn "${now%% *}"; then break; fi
    last=$now
    sleep 0.25
  done
  [ -n "$now" ] && [ "$now" = "$last" ] || fail "the window did not settle (last: ${now:-none})"
  read -r win w h <<<"$now"
  scale=$(awk -v w="$w" -v h="$h" -v dw="$dw" -v dh="$dh" 'BEGIN{s=w/dw; if (h/dh<s) s=h/dh; print s}')
}

# Whether the window shows more than one colour (the app has drawn into it).
drawn() {
  import -window "$1" "$work/drawn.png" 2>/dev/null || return 1
  awk -v sd="$(convert "$work/drawn.png" -format '%[fx:standard_deviation]' info: 2>/dev/null)" \
    'BEGIN{exit !(sd > 0.02)}'
}

# Window pixels of a design point (show-all fitting, centred).
at() { awk -v w="$w" -v h="$h" -v s="$scale" -v x="$1" -v y="$2" -v dw="$dw" -v dh="$dh" \
         'BEGIN{printf "%d %d", (w-dw*s)/2 + x*s, (h-dh*s)/2 + y*s}'; }
click() { read -r x y < <(at "$1" "$2"); xdotool mousemove --window "$win" "$x" "$y" click 1; }
