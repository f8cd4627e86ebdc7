#!/usr/bin/env bash
# Desktop smoke test: the window opens and draws the scene, a real click reaches the
# button, and a screenshot of the window is not blank. Needs an X display (xvfb-run).
#   desktop_smoke.sh VELANDRA APPDIR demo|app
# demo: the demonstration scene's button; app: the home screen's stopwatch button opens its page.
set -uo pipefail
velandra=$1
appdir=$2
mode=${3:-demo}
if [ "$mode" = demo ]; then
  flags=(--demo --size 375x667); dw=750; dh=1334; cx=375; cy=955; ready=""; reached="demo: button tapped"
else
  flags=(--size 384x683); dw=768; dh=1366; cx=199; cy=590; ready="Main anim is ready"; reached="classFolder.counter"
fi
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

fail() { echo "desktop smoke: $*"; echo "--- app log:"; cat "$work/log"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "desktop smoke: no DISPLAY (run under xvfb-run)"; exit 1; }

# --verbose: the checks below read the app's debug lines.
"$velandra" "${flags[@]}" --verbose --app-dir "$appdir" --exit-after 1800 >"$work/log" 2>&1 &
pid=$!

# The app's mapped top-level window (GTK may create and drop helper windows of the same name).
find_window() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Velandra$' 2>/dev/null); do
    xdotool getwindowgeometry "$id" >/dev/null 2>&1 && { echo "$id"; return; }
  done
}
win=""
for _ in $(seq 100); do
  win=$(find_window)
  [ -n "$win" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the app ended before its window opened"
  sleep 0.1
done
[ -n "$win" ] || fail "no window appeared"
sleep 1  # a few frames drawn
if [ -n "$ready" ]; then
  for _ in $(seq 150); do grep -q "$ready" "$work/log" && break; sleep 0.1; done
  grep -q "$ready" "$work/log" || fail "the app did not reach its home screen"
  sleep 0.5
fi

# The button's centre in design units is (cx, cy); the window shows the design fitted (show-all).
win=$(find_window)
[ -n "$win" ] || fail "the window went away"
read -r w h < <(xdotool getwindowgeometry --shell "$win" | awk -F= '/WIDTH/{w=$2}/HEIGHT/{h=$2}END{print w, h}')
[ "${w:-0}" -gt 0 ] || fail "window has no size"
scale=$(awk -v w="$w" -v h="$h" -v dw="$dw" -v dh="$dh" 'BEGIN{s=w/dw; if (h/dh<s) s=h/dh; print s}')
x=$(awk -v w="$w" -v s="$scale" -v dw="$dw" -v c="$cx" 'BEGIN{printf "%d", (w-dw*s)/2 + c*s}')
y=$(awk -v h="$h" -v s="$scale" -v dh="$dh" -v c="$cy" 'BEGIN{printf "%d", (h-dh*s)/2 + c*s}')
xdotool mousemove --window "$win" "$x" "$y" click 1

for _ in $(seq 50); do
  grep -q "$reached" "$work/log" && break
  sleep 0.1
done
grep -q "$reached" "$work/log" || fail "the click at $x,$y did not reach the button"

sleep 1.5
import -window "$win" "$work/shot.png" || fail "screenshot failed"
sd=$(convert "$work/shot.png" -format '%[fx:standard_deviation]' info:)
awk -v sd="$sd" 'BEGIN{exit !(sd > 0.02)}' || fail "the screenshot is blank (deviation $sd)"
[ -n "${VELANDRA_SMOKE_SHOT:-}" ] && cp "$work/shot.png" "$VELANDRA_SMOKE_SHOT"
echo "desktop smoke ($mode): window ${w}x${h}, click reached the button, screenshot deviation $sd"
exit 0
