#!/usr/bin/env bash
# The side menu in the real window: a click on its round tab at the right edge opens it, a click
# on its close cross closes it, and Escape closes it. Needs an X display (xvfb-run).
#   side_menu.sh VELANDRA APPDIR
set -uo pipefail
velandra=$1
appdir=$2
dw=768; dh=1366
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

fail() { echo "side menu: $*"; echo "--- app log:"; cat "$work/log"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "side menu: no DISPLAY (run under xvfb-run)"; exit 1; }

"$velandra" --size 384x683 --verbose --app-dir "$appdir" --exit-after 3000 >"$work/log" 2>&1 &
pid=$!

source "$(dirname "$0")/window.sh"
wait_window "Main anim is ready"
# The open panel is plain white where the home screen shows its cream backdrop.
panel_shown() {
  read -r x y < <(at 600 1100)
  import -window "$win" "$work/shot.png" || fail "screenshot failed"
  [ "$(convert "$work/shot.png" -format "%[pixel:p{$x,$y}]" info:)" = "srgb(255,255,255)" ]
}
# Polls the window until the panel is shown (1) or gone (0), for up to 5 s.
wait_panel() {
  for _ in $(seq 25); do
    if panel_shown; then [ "$1" = 1 ] && return 0; else [ "$1" = 0 ] && return 0; fi
    sleep 0.2
  done
  return 1
}
wait_log() {  # count of a line, the count to reach
  for _ in $(seq 100); do [ "$(grep -c "$1" "$work/log")" -ge "$2" ] && return 0; sleep 0.1; done
  return 1
}

panel_shown && fail "the menu shows before anything was clicked"
click 708 1335  # the round tab at the footer strip's right end
wait_log "Show the menu" 1 || fail "the click on the tab did not reach it"
wait_panel 1 || fail "the tab did not open the menu"

click 346 87  # the close cross on the open menu
wait_log "Hide the menu" 1 || fail "the click on the close cross did not reach it"
wait_panel 0 || fail "the close cross did not close the menu"

click 708 1335
wait_log "Show the menu" 2 || fail "the second click on the tab did not reach it"
wait_panel 1 || fail "the tab did not open the menu again"
xdotool key --window "$win" Escape
wait_panel 0 || fail "Escape did not close the menu"
echo "side menu: the tab opens it, the cross and Escape close it (window ${w}x${h})"
exit 0
