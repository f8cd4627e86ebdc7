#!/usr/bin/env bash
# The layout at every window shape, and the controls next to web views under real clicks.
#
# 1. Headless, for home, a web page, "GoWeb", the stopwatch, the evaluation table and the
#    introduction (and home with the side menu open) at 320x480, 669x1190, 500x1380, 1200x500 and
#    1920x1080: the app writes the rectangles of its shown controls and web views (--dump-layout),
#    and no control may lie under a web view or over another control; a web view stays inside the
#    header's and footer's width; the open side menu reaches the window's right edge.
# 2. In the real window, against a loopback stand-in for the maker's site: a click on the
#    side-menu tab on a web page opens the menu (and hides the view), and a click on the title
#    bar's back button on "GoWeb" leads home.
# 3. Then two flows in the same window, with real clicks: the window resized while a web page
#    shows, and "GoWeb" reached from the side menu after two other web pages. After each, the
#    tab's row at the window's bottom shows no web page and a click on the tab opens the menu.
# Needs an X display (xvfb-run) for the second part.
#   layout.sh VELANDRA APPDIR
# With SHOTS=DIR it also writes layout-<page>-<size>.png there, each web view outlined, and
# desktop-layout-web.png, desktop-layout-web-menu.png, desktop-layout-goweb.png,
# desktop-layout-web-resized.png and desktop-layout-goweb-from-menu.png of the window.
set -uo pipefail
velandra=$1
appdir=$2
dw=768; dh=1366
source "$(dirname "$0")/window.sh"
desktop_test layout

# The loopback site: the web page, the login form (for "GoWeb") and the version file.
site="$work/site"
mkdir -p "$site/vevezevov/app/Controller/VideohayeAmoozeshi" "$site/فرم-ورود-اپلیکیشن" \
  "$site/vevezevov/app/Controller/Music" "$site/vevezevov/app/Controller/AmoozeshBaziha"
page() { printf '<!doctype html><html dir="rtl"><head><meta charset="utf-8"><style>html,body{margin:0;height:100%%;background:%s}</style></head><body>%s</body></html>' "$1" "$2"; }
page "#FFE8C2" "ویدیوها" >"$site/vevezevov/app/Controller/VideohayeAmoozeshi/index.html"
page "#D6F0E0" "ورود" >"$site/فرم-ورود-اپلیکیشن/index.html"
page "#E4DAF2" "موسیقی" >"$site/vevezevov/app/Controller/Music/index.html"
page "#F6D8D8" "بازی‌ها" >"$site/vevezevov/app/Controller/AmoozeshBaziha/index0.html"
echo '<root><q question="1.0.0" Android="" IOS=""/></root>' >"$site/vevezevov/app/Controller/newversion.xml"
serve_folder "$site"
site_app_folder "$appdir"

# ---- 1. rectangles at every shape
sizes="320x480 669x1190 500x1380 1200x500 1920x1080"
pages="home:- web:Videoamoozeshi_filter goweb:View stopwatch:Shomarande evaluation:ScrollerArzyabi intro:tab_mc,moarefi menu:tab_mc"
jobs="$work/jobs"
: >"$jobs"
for size in $sizes; do
  for p in $pages; do echo "${p%%:*} ${p#*:} $size" >>"$jobs"; done
done
dump() {  # page taps size
  local out="$work/dump-$1-$3" args=()
  IFS=, read -ra taps <<<"$2"
  for t in "${taps[@]}"; do [ "$t" != - ] && args+=(--tap "$t"); done
  # Without a tap the frames count from the start: past the intro to the home screen.
  local frames=40
  [ ${#args[@]} -eq 0 ] && frames=120
  VELANDRA_DATA_DIR="$out.data" "$velandra" --headless --app-dir "$work/app" --size "$3" --frames "$frames" \
    "${args[@]}" --dump-layout "$out.txt" ${SHOTS:+--shot "$out.png"} >"$out.log" 2>&1 ||
    echo "run failed: $1 at $3" >>"$work/errors"
}
export -f dump
export work velandra SHOTS
xargs -P 6 -L 1 bash -c 'dump "$0" "$1" "$2"' <"$jobs"
[ -s "$work/errors" ] && fail "$(cat "$work/errors")"

checked=0
while read -r name _ size; do
  f="$work/dump-$name-$size.txt"
  [ -s "$f" ] || fail "no layout written for $name at $size"
  problems=$(awk -v page="$name" -v size="$size" '
    function over(i, j) {  # overlap of more than a pixel each way
      return x[i] + 1 < x[j] + w[j] && x[j] + 1 < x[i] + w[i] && y[i] + 1 < y[j] + h[j] && y[j] + 1 < y[i] + h[i]
    }
    $1 == "surface" { W = $2; H = $3 }
    $1 == "hidden" { hidden++ }
    $1 == "control" || $1 == "view" || $1 == "part" {
      n++; kind[n] = $1; nm[n] = $2; x[n] = $3; y[n] = $4; w[n] = $5; h[n] = $6
      if ($1 == "view") views++
      if ($1 == "part") part[$2] = n
    }
    END {
      # With the menu open, what lies partly behind its panel is out of reach (a press there
      # closes the menu); the menu controls lie inside the panel.
      if ("panel_mc" in part) {
        k = part["panel_mc"]
        for (i = 1; i <= n; i++)
          if (kind[i] == "control" && over(i, k) && (x[i] < x[k] || x[i] + w[i] > x[k] + w[k])) kind[i] = "behind"
      }
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) {
        if (!over(i, j)) continue
        if (kind[i] == "control" && kind[j] == "control") print "controls " nm[i] " and " nm[j] " overlap"
        if (kind[i] == "view" && kind[j] == "control") print "control " nm[j] " under the web view"
        if (kind[j] == "view" && kind[i] == "control") print "control " nm[i] " under the web view"
      }
      if ((page == "web" || page == "goweb") && views != 1) print views + 0 " web views shown"
      if (page != "menu" && hidden) print hidden " controls covered by another"
      if (page != "web" && page != "goweb" && views) print "a web view shown"
      if (!("b_mc" in part) || !("paeen_css" in part)) print "no header or footer"
      for (p in part) {
        k = part[p]
        if (p != "panel_mc" && p != "banner_mc" && (x[k] > 0 || x[k] + w[k] < W)) print p " does not span the window"
      }
      for (i = 1; i <= n; i++) if (kind[i] == "view") {
        hb = part["b_mc"]
        if (x[i] < x[hb] - 1 || x[i] + w[i] > x[hb] + w[hb] + 1) print "the web view leaves the header column"
      }
      if (page == "menu") {
        if (!("panel_mc" in part)) print "the side menu did not open"
        else if (x[part["panel_mc"]] + w[part["panel_mc"]] < W - 1) print "the open menu leaves a strip at the right"
      }
    }' "$f")
  [ -z "$problems" ] || fail "$name at $size: $problems
$(cat "$f")"
  checked=$((checked + 1))
done <"$jobs"
echo "layout: $checked page and window shapes checked"

if [ -n "${SHOTS:-}" ]; then
  while read -r name _ size; do
    f="$work/dump-$name-$size"
    draw=$(awk '$1 == "view" { printf "-draw \"rectangle %d,%d %d,%d\" ", $3, $4, $3 + $5 - 1, $4 + $6 - 1 }' "$f.txt")
    eval convert "$f.png" -fill "'rgba(74,157,156,0.12)'" -stroke "'#2F7775'" -strokewidth 3 "$draw" \
      "$SHOTS/layout-$name-$size.png" || fail "could not write the shot of $name at $size"
  done <"$jobs"
fi

# ---- 2. real clicks in a tall window
export VELANDRA_DATA_DIR="$work/data"
"$velandra" --size 400x1000 --verbose --app-dir "$work/app" --exit-after 30000 >"$work/log" 2>&1 &
pid=$!
wait_window "Main anim is ready"
# Window pixels of a design point of a part that clings to the bottom right, or to the top.
at_corner() { awk -v w="$w" -v h="$h" -v s="$scale" -v x="$1" -v y="$2" -v dw="$dw" -v dh="$dh" \
                'BEGIN{printf "%d %d", w - (dw - x)*s, h - (dh - y)*s}'; }
at_top() { awk -v w="$w" -v s="$scale" -v x="$1" -v y="$2" -v dw="$dw" 'BEGIN{printf "%d %d", (w-dw*s)/2 + x*s, y*s}'; }
click_px() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
colour_px() {
  import -window "$win" "$work/shot.png" 2>/dev/null || return 1
  convert "$work/shot.png" -format "%[pixel:p{$1,$2}]" info:
}
wait_colour_px() {  # x y colour
  for _ in $(seq 100); do [ "$(colour_px "$1" "$2")" = "$3" ] && return 0; sleep 0.2; done
  echo "last colour at $1,$2: $(colour_px "$1" "$2")"
  return 1
}
# Home, and done fading in: the cream backdrop at the page area's centre, and a home button's
# pixel the same in three shots in a row (while it fades, taps still land on the leaving page).
wait_home() {  # the button's design point
  local x y last="" now same=0
  wait_colour_px "$cx" "$cy" "$cream" || return 1
  read -r x y < <(at "$1" "$2")
  for _ in $(seq 100); do
    now=$(colour_px "$x" "$y")
    if [ "$now" = "$last" ]; then same=$((same + 1)); [ "$same" -ge 2 ] && return 0; else same=0; fi
    last=$now
  done
  return 1
}
wait_log() {  # a line, the count to reach
  for _ in $(seq 100); do [ "$(grep -c "$1" "$work/log")" -ge "$2" ] && return 0; sleep 0.1; done
  return 1
}
wait_site() {
  for _ in $(seq 150); do grep -q "GET $1" "$work/site.log" && return 0; sleep 0.1; done
  return 1
}
page_one="srgb(255,232,194)"; login="srgb(214,240,224)"; cream="srgb(247,243,236)"; white="srgb(255,255,255)"
read -r cx cy < <(at 384 900)  # the page area's centre, clear of the page's strip

click 569 350  # the home button "Videoamoozeshi_filter"
wait_site /vevezevov/app/Controller/VideohayeAmoozeshi/index.html || fail "the web page was not requested"
wait_colour_px "$cx" "$cy" "$page_one" || fail "the web page is not shown"
[ -n "${SHOTS:-}" ] && cp "$work/shot.png" "$SHOTS/desktop-layout-web.png"
read -r tx ty < <(at_corner 708 1335)
click_px "$tx" "$ty"  # the side menu's tab, beside the view
wait_log "Show the menu" 1 || fail "the click on the tab on a web page did not reach it"
read -r mx my < <(at_corner 700 900)  # inside the open panel
wait_colour_px "$mx" "$my" "$white" || fail "the tab did not open the menu over the web page"
sleep 0.5
[ -n "${SHOTS:-}" ] && import -window "$win" "$SHOTS/desktop-layout-web-menu.png"
xdotool key --window "$win" Escape
wait_colour_px "$cx" "$cy" "$page_one" || fail "the web page did not show again once the menu closed"
xdotool key --window "$win" Escape
wait_home 569 830 || fail "the back key did not lead home"

click 569 830  # the home button "View": the login form on "GoWeb"
wait_site "/%D9%81%D8%B1%D9%85" || fail "the login form was not requested"
wait_colour_px "$cx" "$cy" "$login" || fail "\"GoWeb\" does not show the login form"
[ -n "${SHOTS:-}" ] && import -window "$win" "$SHOTS/desktop-layout-goweb.png"
read -r bx by < <(at_top 71 87)  # the title bar's back button
[ "$(colour_px "$bx" "$by")" != "$login" ] || fail "the web view lies over the title bar's back button"
click_px "$bx" "$by"
wait_home 569 350 || fail "the back button on \"GoWeb\" did not lead home"
echo "layout: the tab opens the menu on a web page, the back button leads home from \"GoWeb\" (window ${w}x${h})"

# ---- 3. flows: a resize on a web page, "GoWeb" from the menu after two web pages
music="srgb(228,218,242)"; games="srgb(246,216,216)"
pages_hex="#FFE8C2|#D6F0E0|#E4DAF2|#F6D8D8"  # the four pages' colours, as txt: writes them
# The window's size now, and the show-all scale.
measure() {
  read -r w h < <(xdotool getwindowgeometry --shell "$win" | awk -F= '/WIDTH/{w=$2}/HEIGHT/{h=$2}END{print w, h}')
  scale=$(awk -v w="$w" -v h="$h" -v dw="$dw" -v dh="$dh" 'BEGIN{s=w/dw; if (h/dh<s) s=h/dh; print s}')
}
resize() {  # width height: waits until the window has taken the size
  xdotool windowsize "$win" "$1" "$2"
  for _ in $(seq 50); do measure; [ "$w" = "$1" ] && [ "$h" = "$2" ] && return 0; sleep 0.1; done
  fail "the window did not take the size $1x$2 (it is ${w}x${h})"
}
# The row of the side menu's tab, at the window's bottom, across its whole width: no pixel of a
# web page may show there. Three shots in a row must agree.
strip_clear() {
  local y=$((h - 6)) clean=0 found
  read -r _ ty < <(at_corner 708 1335)
  for _ in $(seq 50); do
    import -window "$win" "$work/strip.png" 2>/dev/null || return 1
    found=$(convert "$work/strip.png" -crop "${w}x1+0+$y" +repage txt:- | grep -ciE "$pages_hex")
    found2=$(convert "$work/strip.png" -crop "${w}x1+0+$ty" +repage txt:- | grep -ciE "$pages_hex")
    if [ "$found" -eq 0 ] && [ "$found2" -eq 0 ]; then clean=$((clean + 1)); [ "$clean" -ge 3 ] && return 0
    else clean=0; fi
    sleep 0.2
  done
  echo "web page pixels in the bottom rows: $found at y $y, $found2 at y $ty (window ${w}x${h})"
  return 1
}
tab_opens_menu() {
  local before
  before=$(grep -c "Show the menu" "$work/log")
  read -r tx ty < <(at_corner 708 1335)
  click_px "$tx" "$ty"
  wait_log "Show the menu" $((before + 1)) || return 1
  xdotool key --window "$win" Escape
  sleep 0.5
}

click 569 350  # "Videoamoozeshi_filter"
read -r cx cy < <(at 384 900)
wait_colour_px "$cx" "$cy" "$page_one" || fail "the web page is not shown before the resize"
for size in "1200 600" "400 900" "900 1000"; do
  resize $size
  read -r cx cy < <(at 384 700)
  wait_colour_px "$cx" "$cy" "$page_one" || fail "the web page is not shown at ${w}x${h}"
  strip_clear || fail "after a resize to ${w}x${h} the web view covers the footer strip"
  [ "$size" = "1200 600" ] && [ -n "${SHOTS:-}" ] && import -window "$win" "$SHOTS/desktop-layout-web-resized.png"
done
tab_opens_menu || fail "after the resizes the tab's click does not reach it"
read -r cx cy < <(at 384 700)
wait_colour_px "$cx" "$cy" "$page_one" || fail "the web page did not show again once the menu closed"
strip_clear || fail "the web view covers the footer strip once the menu closed after the resizes"
xdotool key --window "$win" Escape
wait_home 200 830 || fail "the back key did not lead home after the resizes"

click 200 830  # "Musics"
wait_colour_px "$cx" "$cy" "$music" || fail "the music page is not shown"
read -r hx hy < <(at_top 697 87)  # the title band's home button
click_px "$hx" "$hy"
wait_home 384 1070 || fail "the title band's home button did not lead home"
click 384 1070  # "AmoozeshBaziha"
wait_colour_px "$cx" "$cy" "$games" || fail "the games page is not shown"
read -r tx ty < <(at_corner 708 1335)
click_px "$tx" "$ty"
read -r mx my < <(at_corner 700 900)
wait_colour_px "$mx" "$my" "$white" || fail "the tab did not open the menu over the games page"
sleep 0.5
# "SafheMan" in the menu's list: the panel clings to the window's right edge and its top.
read -r sx _ < <(at_corner 521 790); read -r _ sy < <(at_top 521 790)
click_px "$sx" "$sy"
wait_colour_px "$cx" "$cy" "$login" || fail "\"SafheMan\" from the menu does not show the login form on \"GoWeb\""
strip_clear || fail "\"GoWeb\" from the menu after two web pages covers the footer strip"
[ -n "${SHOTS:-}" ] && import -window "$win" "$SHOTS/desktop-layout-goweb-from-menu.png"
tab_opens_menu || fail "on \"GoWeb\" from the menu the tab's click does not reach it"
echo "layout: the footer strip stays clear after resizes on a web page and on \"GoWeb\" from the menu (window ${w}x${h})"
exit 0
