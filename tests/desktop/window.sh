# Shared steps of the desktop tests. The window helpers need $pid (the app), $work (the test's
# folder, with the app's output in $work/log), dw and dh (the design size) and fail().

# The test's folder and its clean-up (the app, the site and the folder go when the script ends),
# and fail(), which names the test and shows the ends of the app's and the site's logs.
desktop_test() {
  test_name=$1
  work=$(mktemp -d)
  pid=""; sitepid=""
  trap end_test EXIT
  [ -n "${DISPLAY:-}" ] || { echo "$test_name: no DISPLAY (run under xvfb-run)"; exit 1; }
}
end_test() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  exec 3>&- 2>/dev/null
  [ -n "$sitepid" ] && kill "$sitepid" 2>/dev/null
  rm -rf "$work"
}
fail() {
  echo "$test_name: $*"
  [ -f "$work/log" ] && { echo "--- app log:"; tail -n 60 "$work/log"; }
  [ -f "$work/site.log" ] && { echo "--- site log:"; tail -n 40 "$work/site.log"; }
  exit 1
}

# A stand-in for the maker's site on loopback, its log in $work/site.log; sets $host and $sitepid.
# serve_program SITE: our site program, which prints "PORT n" and lives while its input is open.
serve_program() {
  mkfifo "$work/in"
  "$1" <"$work/in" >"$work/site.log" &
  sitepid=$!
  exec 3>"$work/in"
  for _ in $(seq 100); do grep -q '^PORT ' "$work/site.log" && break; sleep 0.05; done
  local port
  port=$(awk '/^PORT /{print $2; exit}' "$work/site.log")
  [ -n "$port" ] || fail "the site did not start"
  host="http://127.0.0.1:$port"
}
# serve_folder DIR: the files of a folder.
serve_folder() {
  local port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 -u -m http.server "$port" --bind 127.0.0.1 --directory "$1" >"$work/site.log" 2>&1 &
  sitepid=$!
  host="http://127.0.0.1:$port"
  for _ in $(seq 100); do grep -q "^Serving HTTP" "$work/site.log" && break; sleep 0.05; done
  grep -q "^Serving HTTP" "$work/site.log" || fail "the site did not start"
}
# The application folder $work/app: a copy of APPDIR's Data with the maker's host pointed at $host.
site_app_folder() {
  mkdir -p "$work/app"
  cp -r "$1/Data" "$work/app/Data"
  sed -i "s|https://velandra.example|$host|g" "$work/app/Data/data.xml" "$work/app/Data/config.xml"
}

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
