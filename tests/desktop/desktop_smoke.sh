#!/usr/bin/env bash
# Desktop smoke test: the window opens and draws the scene, a real click reaches the
# button, and a screenshot of the window is not blank. Needs an X display (xvfb-run).
set -uo pipefail
velandra=$1
appdir=$2
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

fail() { echo "desktop smoke: $*"; echo "--- app log:"; cat "$work/log"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "desktop smoke: no DISPLAY (run under xvfb-run)"; exit 1; }

"$velandra" --app-dir "$appdir" --size 375x667 --exit-after 900 >"$work/log" 2>&1 &
pid=$!

win=""
for _ in $(seq 100); do
  win=$(xdotool search --name '^Velandra$' 2>/dev/null | head -n 1)
  [ -n "$win" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the app ended before its window opened"
  sleep 0.1
done
[ -n "$win" ] || fail "no window appeared"
sleep 1  # a few frames drawn

# The button's centre in design units is (375, 955); the window shows the 750x1334 design at half size.
read -r w h < <(xdotool getwindowgeometry --shell "$win" | awk -F= '/WIDTH/{w=$2}/HEIGHT/{h=$2}END{print w, h}')
[ "${w:-0}" -gt 0 ] || fail "window has no size"
scale=$(awk -v w="$w" -v h="$h" 'BEGIN{s=w/750; if (h/1334<s) s=h/1334; print s}')
x=$(awk -v w="$w" -v s="$scale" 'BEGIN{printf "%d", (w-750*s)/2 + 375*s}')
y=$(awk -v h="$h" -v s="$scale" 'BEGIN{printf "%d", (h-1334*s)/2 + 955*s}')
xdotool mousemove --window "$win" "$x" "$y" click 1

for _ in $(seq 50); do
  grep -q "demo: button tapped" "$work/log" && break
  sleep 0.1
done
grep -q "demo: button tapped" "$work/log" || fail "the click at $x,$y did not reach the button"

sleep 0.3
import -window "$win" "$work/shot.png" || fail "screenshot failed"
sd=$(convert "$work/shot.png" -format '%[fx:standard_deviation]' info:)
awk -v sd="$sd" 'BEGIN{exit !(sd > 0.02)}' || fail "the screenshot is blank (deviation $sd)"
[ -n "${VELANDRA_SMOKE_SHOT:-}" ] && cp "$work/shot.png" "$VELANDRA_SMOKE_SHOT"
echo "desktop smoke: window ${w}x${h}, click reached the button, screenshot deviation $sd"
exit 0
