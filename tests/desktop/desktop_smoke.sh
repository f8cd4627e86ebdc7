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

source "$(dirname "$0")/window.sh"
wait_window "$ready"

# The button's centre in design units is (cx, cy).
read -r x y < <(at "$cx" "$cy")
click "$cx" "$cy"

for _ in $(seq 50); do
  grep -q "$reached" "$work/log" && break
  sleep 0.1
done
grep -q "$reached" "$work/log" || fail "the click at $x,$y did not reach the button"

# What the click opened is drawn: the window is not blank (polled, up to about 10 s).
sd=0
for _ in $(seq 40); do
  import -window "$win" "$work/shot.png" || fail "screenshot failed"
  sd=$(convert "$work/shot.png" -format '%[fx:standard_deviation]' info:)
  awk -v sd="$sd" 'BEGIN{exit !(sd > 0.02)}' && break
  sleep 0.25
done
awk -v sd="$sd" 'BEGIN{exit !(sd > 0.02)}' || fail "the screenshot is blank (deviation $sd)"
[ -n "${VELANDRA_SMOKE_SHOT:-}" ] && cp "$work/shot.png" "$VELANDRA_SMOKE_SHOT"
echo "desktop smoke ($mode): window ${w}x${h}, click reached the button, screenshot deviation $sd"
exit 0
