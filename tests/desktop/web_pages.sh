#!/usr/bin/env bash
# The web pages in the real window with WebKitGTK, against a loopback stand-in for the maker's
# site: the footer shows the site's banner, a home button opens its web page (asked for in Persian
# first), a link inside it is followed, the back key steps back inside the page and then to home,
# a link straight to a video ends the busy dots, and a tap that puts a video address on the
# clipboard opens the media viewer. Needs an X display (xvfb-run).
#   web_pages.sh VELANDRA MAKER_SITE APPDIR
# With SHOTS=DIR it also leaves desktop-web-page.png there.
set -uo pipefail
velandra=$1
site=$2
appdir=$3
dw=768; dh=1366
source "$(dirname "$0")/window.sh"
desktop_test "web pages"
serve_program "$site"
site_app_folder "$appdir"
export VELANDRA_DATA_DIR="$work/data"

"$velandra" --size 384x683 --verbose --app-dir "$work/app" --exit-after 20000 >"$work/log" 2>&1 &
pid=$!
wait_window "Main anim is ready"
colour() {  # the window's colour at a design point
  read -r x y < <(at "$1" "$2")
  import -window "$win" "$work/shot.png" 2>/dev/null || return 1
  convert "$work/shot.png" -format "%[pixel:p{$x,$y}]" info:
}
# Polls a design point until it shows the colour (up to 20 s).
wait_colour() {
  for _ in $(seq 100); do [ "$(colour "$1" "$2")" = "$3" ] && return 0; sleep 0.2; done
  echo "last colour at $1,$2: $(colour "$1" "$2")"
  return 1
}
wait_site() {  # a path, the number of requests to reach
  for _ in $(seq 150); do [ "$(grep -c "^GET $1\$" "$work/site.log")" -ge "$2" ] && return 0; sleep 0.1; done
  return 1
}
page_one="srgb(255,232,194)"; page_two="srgb(214,240,224)"; cream="srgb(247,243,236)"

# The footer's banner comes from the configured site, and is drawn: its magenta square.
wait_site /vevezevov/app/Controller/banner.gif 1 || fail "the footer did not ask the site for its banner"
magenta() {
  import -window "$win" "$work/shot.png" 2>/dev/null || { echo 0; return; }
  convert "$work/shot.png" -fuzz 8% -fill white -opaque "#FF00FF" -fill black +opaque white \
    -format "%[fx:int(mean*w*h+0.5)]" info:
}
for _ in $(seq 50); do [ "$(magenta)" -gt 100 ] && break; sleep 0.2; done
[ "$(magenta)" -gt 100 ] || fail "the site's banner is not drawn in the footer"

click 569 350  # the home button "Videoamoozeshi_filter"
wait_site /vevezevov/app/Controller/VideohayeAmoozeshi/index.html 1 || fail "the web page was not requested"
wait_colour 384 700 "$page_one" || fail "the web page is not shown over the page area"
languages=$(awk '/^ACCEPT-LANGUAGE /{print $2; exit}' "$work/site.log")
[[ "$languages" == fa* ]] || fail "the web page was not asked for in Persian first (Accept-Language: $languages)"

# A link straight to the video: the engine shows it in its own player and the busy dots in the
# footer stop turning.
dots() {  # a digest of the footer's busy dots
  read -r x0 y0 < <(at 80 1308); read -r x1 y1 < <(at 140 1364)
  import -window "$win" "$work/dots.png" 2>/dev/null || return 1
  convert "$work/dots.png" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage rgb:- | md5sum
}
wait_still() {  # the same three times in a row, half a second apart (up to 20 s)
  local last="" now same=0
  for _ in $(seq 40); do
    now=$(dots)
    if [ "$now" = "$last" ]; then same=$((same + 1)); [ "$same" -ge 2 ] && return 0; else same=0; fi
    last=$now; sleep 0.5
  done
  return 1
}
click 384 1230
wait_site /media/clip.mp4 1 || fail "the link to the video was not followed"
sleep 1
wait_still || fail "the busy dots still turn after the link to the video"
xdotool key --window "$win" Escape
wait_colour 384 700 "$page_one" || fail "the back key did not lead from the video back to the page"
[ -n "${SHOTS:-}" ] && cp "$work/shot.png" "$SHOTS/desktop-web-page.png"

click 384 700  # the link that fills the page
wait_site /pages/two.html 1 || fail "the link inside the page was not followed"
wait_colour 384 700 "$page_two" || fail "the followed page is not shown"

xdotool key --window "$win" Escape
wait_colour 384 700 "$page_one" || fail "the back key did not step back inside the page"
xdotool key --window "$win" Escape
wait_colour 600 1000 "$cream" || fail "the second back key did not lead home"
gone=""
for _ in $(seq 50); do [ "$(colour 569 350)" != "$page_one" ] && { gone=1; break; }; sleep 0.2; done
[ -n "$gone" ] || fail "the web view stayed on the screen at home"

click 569 350
wait_site /vevezevov/app/Controller/VideohayeAmoozeshi/index.html 2 || fail "the web page was not requested again"
wait_colour 384 700 "$page_one" || fail "the web page is not shown again"
click 384 700
wait_colour 384 700 "$page_two" || fail "the followed page is not shown again"
wait_site /pages/ready 2 || fail "the followed page's button does not listen"
click 384 700  # the play button: the page puts the video's address on the clipboard
# The viewer covers the page with its dark backing and plays the video in its own view.
wait_dark() {
  for _ in $(seq 100); do
    colour "$1" "$2" | awk -F'[(,)]' '{exit !($2 < 40 && $3 < 40 && $4 < 40)}' && return 0
    sleep 0.2
  done
  echo "last colour at $1,$2: $(colour "$1" "$2")"
  return 1
}
wait_dark 384 700 || fail "the clipboard command did not open the media viewer"
wait_site /media/clip.mp4 2 || fail "the viewer did not ask for the clipboard's video"
echo "web pages: banner, page in Persian, video link, link, back twice and the clipboard's video in the viewer (window ${w}x${h})"
exit 0
