#!/bin/bash
# Makes the pictures and brochure data files of the sample program folder (sample/site/).
# Needs ImageMagick 6 (convert) and the fonts of fonts-liberation and fonts-paratype.
# Re-running gives the same files: no clock, no unseeded noise, metadata stripped.
set -euo pipefail

HERE="$(cd "$(dirname "$0")" && pwd)"
SITE="$HERE/site"
TT=/usr/share/fonts/truetype
SERIF="$TT/liberation/LiberationSerif-Regular.ttf"
SERIF_IT="$TT/liberation/LiberationSerif-Italic.ttf"
SERIF_BOLD="$TT/liberation/LiberationSerif-Bold.ttf"
SANS="$TT/paratype/PTS55F.ttf"
SANS_BOLD="$TT/paratype/PTS75F.ttf"
NARROW_BOLD="$TT/paratype/PTN77F.ttf"

for f in "$SERIF" "$SERIF_IT" "$SERIF_BOLD" "$SANS" "$SANS_BOLD" "$NARROW_BOLD"; do
  [ -f "$f" ] || { echo "missing font $f (install fonts-liberation and fonts-paratype)" >&2; exit 1; }
done
command -v convert >/dev/null || { echo "convert not found (install imagemagick)" >&2; exit 1; }

# The photo boxes and the drawn texts of the layouts; the backgrounds keep these places clean.
W=2550
H=3300

# Layout 01 palette: forest green and warm cream, to sit with the program's green web address
# and orange bullets.
G1='#2f5d3a'     # forest green
G1_SOFT='#7d9a83'
CREAM='#f7f3ea'
TAN='#c9b48a'

# Layout 02 palette: the deep blue of the header, the price and the recoloured QR code.
NAVY='rgb(15,71,115)'
NAVY_DARK='rgb(10,52,86)'
SKY='rgb(110,160,200)'
PALE='#eef3f8'   # footer and facts panel

mkdir -p "$SITE" "$SITE/brochures" "$SITE/tmp" "$SITE/agents" "$SITE/wwwroot/photo/65" \
  "$SITE/wwwroot/photo/80" "$SITE/wwwroot/photo/15" \
  "$SITE/wwwroot/photo/21"
: >"$SITE/brochures/.keep"
: >"$SITE/tmp/.keep"


# ---------------------------------------------------------------- layout 01 background
make_template01() {
  local out="$SITE/template01.jpg"
  # The frame runs round the page with a notch at the top-left corner for the 150 x 150 QR code.
  local frame="M 24,3276 L 24,176 L 176,176 L 176,24 L 2526,24 L 2526,3276 Z"
  local inner="M 38,3262 L 38,190 L 190,190 L 190,38 L 2512,38 L 2512,3262 Z"
  convert -size ${W}x${H} xc:white \
    -fill "$CREAM" -stroke none \
    -draw "rectangle 52,232 930,800" \
    -draw "rectangle 1776,70 2498,800" \
    -draw "rectangle 39,2700 2511,3261" \
    -fill none -stroke "$G1" -strokewidth 8 -draw "path '$frame'" \
    -stroke "$TAN" -strokewidth 2 -draw "path '$inner'" \
    -stroke "$G1" -strokewidth 6 -draw "line 39,2700 2511,2700" \
    -stroke "$TAN" -strokewidth 2 -draw "line 52,880 2498,880" \
    -stroke "$TAN" -strokewidth 2 -draw "line 1000,3045 1550,3045" \
    -stroke none -fill "$G1" -draw "rectangle 1800,140 1930,148" \
    -fill "$TAN" -draw "rectangle 52,232 930,240" \
    -stroke none -fill "$G1" -draw "rectangle 541,318 561,372" \
    -stroke "$G1" -fill none \
    -draw "stroke-linecap round stroke-width 10 line 380,400 491,300 line 491,300 602,400
           line 404,382 404,480 line 578,382 578,480 line 404,480 578,480
           stroke-width 8 line 468,480 468,412 line 468,412 514,412 line 514,412 514,480" \
    -stroke "$TAN" -strokewidth 2 -draw "line 160,700 822,700" \
    -stroke none -fill '#6b6b6b' -font "$SERIF_IT" -pointsize 40 \
    -annotate +210+94 'Scan for more photos' -annotate +210+142 'and the full listing online' \
    -fill "$G1" -font "$SANS_BOLD" -pointsize 34 -kerning 6 -gravity North \
    -annotate -790+510 'VIEW THIS HOME ONLINE' -gravity NorthWest -kerning 0 \
    -strip -quality 90 "$out"
}

# ---------------------------------------------------------------- layout 02 background
make_template02() {
  local out="$SITE/template02.jpg"
  convert -size ${W}x${H} xc:white \
    -stroke none \
    -fill "$NAVY" -draw "rectangle 0,0 2550,128" \
    -fill "$NAVY_DARK" -draw "polygon 1900,0 2550,0 2550,128 1820,128" \
    -fill "rgb(22,86,136)" -draw "polygon 2060,0 2140,0 2060,128 1980,128" \
    -fill "rgb(22,86,136)" -draw "polygon 2180,0 2220,0 2140,128 2100,128" \
    -fill "$SKY" -draw "rectangle 0,128 2550,136" \
    -fill "$PALE" -draw "rectangle 1746,190 2498,1155" \
    -fill "$NAVY" -draw "rectangle 1746,190 1754,1155" \
    -fill "$SKY" -draw "rectangle 49,1196 2498,1199" \
    -fill "$SKY" -draw "rectangle 49,2512 2498,2514" \
    -fill "$PALE" -draw "rectangle 0,2720 2550,3300" \
    -fill "$NAVY" -draw "rectangle 0,2712 2550,2720" \
    -fill "$SKY" -draw "rectangle 0,3252 2550,3257" \
    -fill "$NAVY" -draw "rectangle 0,3257 2550,3300" \
    -strip -quality 90 "$out"
}

# ---------------------------------------------------------------- small pictures
make_headings() {
  # Layout 01 heading: green small caps word with a tan rule, on white; the text starts at
  # x 50 inside the picture so it lines up with the bullets at canvas x 1000.
  convert -size 600x90 xc:white -stroke none \
    -fill "$G1" -draw "rectangle 50,14 58,70" \
    -font "$SERIF_BOLD" -pointsize 62 -kerning 8 -fill "$G1" -annotate +76+66 'FEATURES' \
    -fill "$TAN" -draw "rectangle 76,80 560,83" \
    +dither -colors 32 -fuzz 2% -fill white -opaque white -strip "$SITE/features.gif"
  # Bullet: a green right-pointing chevron in a 35 x 35 square.
  convert -size 35x35 xc:white -stroke none -fill "$G1" \
    -draw "polygon 8,4 28,17.5 8,31 8,23 17,17.5 8,12" \
    +dither -colors 16 -fuzz 2% -fill white -opaque white -strip "$SITE/arrow.gif"
  # Layout 02 heading: condensed bold capitals in navy with a light-blue underline.
  convert -size 700x80 xc:white -stroke none \
    -font "$NARROW_BOLD" -pointsize 64 -kerning 4 -fill "$NAVY" -annotate +40+60 'PROPERTY FEATURES' \
    -fill "$SKY" -draw "rectangle 40,70 200,75" \
    +dither -colors 32 -fuzz 2% -fill white -opaque white -strip "$SITE/features02.gif"
  # Bullet: a navy disc with a white tick.
  convert -size 32x32 xc:white -stroke none -fill "$NAVY" -draw "circle 16,16 16,2" \
    -fill none -stroke white -strokewidth 3.5 -draw "polyline 9,16.5 14,21.5 23,11" \
    +dither -colors 16 -fuzz 2% -fill white -opaque white -strip "$SITE/arrow02.gif"
}

make_logo() {
  # A made-up agency logo on the footer colour of layout 02, where it is copied without a mask.
  convert -size 700x240 xc:"$PALE" -stroke none \
    -fill "$NAVY" -draw "polygon 40,120 120,45 200,120 180,120 120,65 60,120" \
    -draw "rectangle 62,118 72,200" -draw "rectangle 168,118 178,200" \
    -draw "rectangle 62,192 178,200" \
    -fill "$SKY" -draw "rectangle 104,140 136,200" \
    -fill "$NAVY" -draw "rectangle 150,58 162,92" \
    -font "$SANS_BOLD" -pointsize 120 -kerning 6 -fill "$NAVY" -annotate +232+150 'KOVA' \
    -fill "$SKY" -draw "rectangle 238,172 528,175" \
    -font "$SANS_BOLD" -pointsize 40 -kerning 28 -fill "rgb(70,110,150)" -annotate +240+218 'REALTY' \
    -strip -quality 95 "$SITE/logo02.jpg"
}

make_badge() {
  # A made-up service badge: a rosette with a house and a star, on the footer colour.
  convert -size 140x140 xc:"$PALE" -stroke none \
    -fill "$SKY" -draw "circle 70,70 70,4" \
    -fill "$NAVY" -draw "circle 70,70 70,12" \
    -fill none -stroke white -strokewidth 2 -draw "circle 70,70 70,20" \
    -stroke none -fill white -draw "polygon 40,72 70,44 100,72 92,72 92,98 48,98 48,72" \
    -fill "$NAVY" -draw "rectangle 64,80 76,98" \
    -fill "rgb(240,190,60)" \
    -draw "polygon 70,26 73,34 82,34 75,39 78,47 70,42 62,47 65,39 58,34 67,34" \
    -font "$SANS_BOLD" -pointsize 15 -kerning 2 -fill white -gravity South -annotate +0+22 'PRO' \
    +dither -colors 32 -fuzz 2% -fill 'rgb(238,243,247)' -opaque "$PALE" -strip "$SITE/realtor02.gif"
}

make_agent() {
  # Head-and-shoulders silhouette on a soft studio backdrop.
  convert -size 300x400 gradient:'#c9d6e2'-'#8da4b8' -stroke none \
    -fill '#33475b' -draw "ellipse 150,420 140,120 180,360" \
    -fill '#e9ecef' -draw "polygon 120,300 150,360 180,300" \
    -fill '#d9b59a' -draw "rectangle 130,230 170,300" \
    -fill '#e4c2a6' -draw "ellipse 150,170 58,74 0,360" \
    -fill '#d9b59a' -draw "ellipse 94,175 10,22 0,360" -draw "ellipse 206,175 10,22 0,360" \
    -fill '#4a3426' -draw "ellipse 150,118 64,44 180,360" \
    -draw "ellipse 94,128 12,34 0,360" -draw "ellipse 206,128 12,34 0,360" \
    -blur 0x1.2 -strip -quality 85 "$SITE/agents/jdoe.jpg"
  cp "$SITE/agents/jdoe.jpg" "$SITE/agents/eleni.jpg"  # the agent of listing 60221
}

# ---------------------------------------------------------------- listing photos
# Scenes are drawn on a 1600 x 1200 canvas and then cut or scaled to the photo's size.
# A light seeded noise and blur take the flat look off the shapes.
finish_photo() {  # finish_photo in out width height seed
  local in="$1" out="$2" w="$3" h="$4" seed="$5"
  convert "$in" -blur 0x1.4 -seed "$seed" -attenuate 0.25 +noise Gaussian \
    -resize "${w}x${h}^" -gravity center -extent "${w}x${h}" \
    -strip -quality 85 "$out"
  rm -f "$in"
}

# exterior out w h seed sky_top sky_horizon wall roof door grass
exterior() {
  local out="$1" w="$2" h="$3" seed="$4" skyt="$5" skyh="$6" wall="$7" roof="$8" door="$9"
  local grass="${10}"
  local tmp="$out.tmp.png"
  convert \( -size 1600x720 gradient:"$skyt"-"$skyh" \) \
    \( -size 1600x480 gradient:"$grass"-'#2d4a1e' \) -append -stroke none \
    -fill 'rgba(255,255,255,0.75)' -draw "ellipse 300,170 150,40 0,360" \
    -draw "ellipse 420,150 120,50 0,360" -draw "ellipse 1250,110 180,38 0,360" \
    -fill '#36562c' -draw "ellipse 120,700 180,90 180,360" -draw "ellipse 420,715 200,70 180,360" \
    -draw "ellipse 1380,705 260,95 180,360" \
    -fill "$wall" -draw "rectangle 420,440 1180,820" \
    -fill 'rgba(0,0,0,0.18)' -draw "rectangle 420,440 1180,470" \
    -fill "$roof" -draw "polygon 360,450 800,200 1240,450" \
    -draw "rectangle 990,230 1060,360" \
    -fill white -draw "rectangle 500,530 660,690" -draw "rectangle 940,530 1100,690" \
    -draw "rectangle 740,300 860,400" \
    -fill '#a9c7df' -draw "rectangle 512,542 648,678" -draw "rectangle 952,542 1088,678" \
    -draw "rectangle 752,312 848,388" \
    -fill white -draw "rectangle 576,542 584,678" -draw "rectangle 1016,542 1024,678" \
    -draw "rectangle 512,606 648,614" -draw "rectangle 952,606 1088,614" \
    -fill "$door" -draw "rectangle 745,610 855,820" \
    -fill '#d8c9a8' -draw "rectangle 720,820 880,845" \
    -draw "polygon 740,845 860,845 1060,1200 540,1200" \
    -fill '#2f5224' -draw "ellipse 470,815 90,40 180,360" -draw "ellipse 1130,815 90,40 180,360" \
    -draw "ellipse 640,820 60,28 180,360" -draw "ellipse 960,820 60,28 180,360" \
    -fill '#5a3d24' -draw "rectangle 200,560 230,860" \
    -fill '#3f6b2f' -draw "circle 215,500 215,380" -draw "circle 150,580 150,490" \
    -draw "circle 285,570 285,480" \
    "$tmp"
  finish_photo "$tmp" "$out" "$w" "$h" "$seed"
}

# interior out w h seed kind wall floor accent
interior() {
  local out="$1" w="$2" h="$3" seed="$4" kind="$5" wall="$6" floor="$7" accent="$8"
  local tmp="$out.tmp.png"
  local furniture=()
  case "$kind" in
    kitchen)
      furniture=(-fill "$accent" -draw "rectangle 250,560 1350,800" -draw "rectangle 250,170 820,390"
        -fill '#ecebe6' -draw "rectangle 240,540 1360,568"
        -fill 'rgba(0,0,0,0.25)' -draw "line 525,575 525,800" -draw "line 800,575 800,800"
        -draw "line 1075,575 1075,800" -draw "line 535,180 535,390"
        -fill "$accent" -draw "roundrectangle 500,820 1100,1060 12,12"
        -fill '#f2f1ec' -draw "rectangle 480,800 1120,840"
        -fill '#333333' -draw "line 650,0 650,300" -draw "line 950,0 950,300"
        -fill '#e8c66a' -draw "ellipse 650,320 45,30 180,360" -draw "ellipse 950,320 45,30 180,360")
      ;;
    living)
      furniture=(-fill "$accent" -draw "roundrectangle 330,560 830,770 30,30"
        -draw "roundrectangle 300,610 360,790 20,20" -draw "roundrectangle 800,610 860,790 20,20"
        -fill 'rgba(255,255,255,0.35)' -draw "roundrectangle 380,590 570,660 16,16"
        -draw "roundrectangle 590,590 780,660 16,16"
        -fill '#e8e0cf' -draw "ellipse 760,960 430,120 0,360"
        -fill '#6b4a2e' -draw "roundrectangle 560,860 960,900 8,8"
        -fill '#f3efe4' -draw "rectangle 380,300 700,480"
        -fill '#9aa88c' -draw "rectangle 400,320 680,460"
        -fill '#444444' -draw "line 1400,520 1400,870" -fill '#f0dfb0'
        -draw "polygon 1340,440 1460,440 1430,520 1370,520")
      ;;
    bedroom)
      furniture=(-fill '#ffffff' -draw "roundrectangle 420,600 1180,900 20,20"
        -fill "$accent" -draw "roundrectangle 380,420 1220,640 30,30"
        -draw "rectangle 420,720 1180,900"
        -fill '#fafafa' -draw "roundrectangle 470,560 760,650 20,20"
        -draw "roundrectangle 840,560 1130,650 20,20"
        -fill '#7a5a3c' -draw "rectangle 250,640 360,800" -draw "rectangle 1240,640 1350,800"
        -fill '#f5e6b8' -draw "ellipse 305,600 40,40 0,360")
      ;;
    bath)
      furniture=(-fill '#ffffff' -draw "roundrectangle 300,620 1000,820 40,40"
        -fill '#dfeef2' -draw "roundrectangle 330,640 970,700 20,20"
        -fill "$accent" -draw "rectangle 1080,560 1350,800"
        -fill '#f5f5f5' -draw "rectangle 1070,540 1360,565"
        -fill '#cfd8dc' -draw "roundrectangle 1110,250 1320,500 20,20"
        -fill '#b0bec5' -draw "line 330,620 330,380" -draw "line 330,380 420,380")
      ;;
  esac
  convert -size 1600x1200 xc:"$wall" -stroke none \
    -fill 'rgba(255,255,255,0.30)' -draw "polygon 0,0 1600,0 1350,150 250,150" \
    -fill 'rgba(0,0,0,0.12)' -draw "polygon 0,0 250,150 250,800 0,1000" \
    -draw "polygon 1600,0 1350,150 1350,800 1600,1000" \
    -fill "$floor" -draw "polygon 0,1000 250,800 1350,800 1600,1000 1600,1200 0,1200" \
    -fill 'rgba(0,0,0,0.15)' -draw "line 800,800 800,1200" -draw "line 600,800 350,1200" \
    -draw "line 1000,800 1250,1200" -draw "line 400,800 -100,1200" -draw "line 1200,800 1700,1200" \
    -fill white -draw "rectangle 880,230 1270,560" \
    -fill '#bcd9ee' -draw "rectangle 896,246 1254,544" \
    -fill '#8fb07a' -draw "rectangle 896,470 1254,544" \
    -fill white -draw "rectangle 1071,246 1079,544" -draw "rectangle 896,391 1254,399" \
    "${furniture[@]}" \
    "$tmp"
  finish_photo "$tmp" "$out" "$w" "$h" "$seed"
}

# outdoor out w h seed sky_top sky_horizon water land sun
outdoor() {
  local out="$1" w="$2" h="$3" seed="$4" skyt="$5" skyh="$6" water="$7" land="$8" sun="$9"
  local tmp="$out.tmp.png"
  local flowers=() x y r=12345 i
  # A fixed pseudo-random sequence scatters the flowers the same way on every run.
  for i in $(seq 1 70); do
    r=$(( (r * 1103515245 + 12345) % 2147483648 )); x=$(( r % 1600 ))
    r=$(( (r * 1103515245 + 12345) % 2147483648 )); y=$(( 960 + r % 230 ))
    case $(( i % 3 )) in 0) flowers+=(-fill '#f2c14e') ;; 1) flowers+=(-fill '#e0607e') ;;
      *) flowers+=(-fill '#ffffff') ;; esac
    flowers+=(-draw "circle $x,$y $((x + 9)),$y")
  done
  convert \( -size 1600x640 gradient:"$skyt"-"$skyh" \) \
    \( -size 1600x560 gradient:"$water"-'#1d3b50' \) -append -stroke none \
    -fill "$sun" -draw "circle 1120,470 1120,400" \
    -fill 'rgba(60,70,90,0.55)' -draw "polygon 0,640 0,520 260,450 520,560 760,500 1000,600 1000,640" \
    -fill 'rgba(40,50,70,0.6)' -draw "polygon 700,640 900,540 1180,470 1420,560 1600,510 1600,640" \
    -fill 'rgba(255,255,255,0.35)' -draw "rectangle 1040,680 1200,686" -draw "rectangle 1060,720 1180,725" \
    -draw "rectangle 1080,760 1160,764" \
    -fill "$land" -draw "polygon 0,1200 0,900 300,860 700,930 1100,880 1600,940 1600,1200" \
    -fill '#6b4a30' -draw "rectangle 560,870 900,888" \
    -fill '#4a3321' -draw "rectangle 600,888 612,930" -draw "rectangle 860,888 872,930" \
    -fill '#4a3321' -draw "rectangle 1240,620 1262,900" \
    -fill '#2f5a2a' -draw "circle 1250,560 1250,440" -draw "circle 1180,640 1180,560" \
    -draw "circle 1330,630 1330,550" \
    "${flowers[@]}" \
    "$tmp"
  finish_photo "$tmp" "$out" "$w" "$h" "$seed"
}

make_photos() {
  local P="$SITE/wwwroot/photo"
  # Listing 98765: daytime exterior, navy kitchen, portrait living room in burgundy, sunset lake,
  # small pink dawn garden. Each photo has its own dominant colour, so boxes can be told apart.
  exterior "$P/65/98765-1.jpg" 1600 1200 101 '#3f86d6' '#bfe0f7' '#efe3c8' '#8c2f23' '#1f4e79' '#6fae45'
  interior "$P/65/98765-2.jpg" 1600 1200 102 kitchen '#f3e6cf' '#a8743f' '#2b3f66'
  interior "$P/65/98765-3.jpg" 900 1200 103 living '#8e3b46' '#5a3d2b' '#2e4a6b'
  outdoor "$P/65/98765-4.jpg" 1600 1200 104 '#f28b39' '#ffd9a0' '#c06a4a' '#3d5e2a' '#fff2c0'
  outdoor "$P/65/98765-5.jpg" 400 300 105 '#e98bb0' '#ffe3ec' '#b06a9a' '#8fcf5a' '#ffffff'
  # Listing 24680: dusk exterior, bathroom, bedroom.
  exterior "$P/80/24680-1.jpg" 1600 1200 201 '#1b2a5a' '#e3876b' '#c7b8a2' '#3a3a44' '#7b1e1e' '#3f6b3a'
  interior "$P/80/24680-2.jpg" 1600 1200 202 bath '#d8eef0' '#c9c4bb' '#4a8f9e'
  interior "$P/80/24680-3.jpg" 1600 1200 203 bedroom '#c9b6e4' '#9b7a5a' '#5b3f8c'
  # The sample listing: grey-blue house, burgundy dining kitchen, yellow bedroom, evening lake,
  # living room in sage.
  exterior "$P/SAMPLE-1.jpg" 1600 1200 301 '#6d9ec9' '#dfe9f0' '#8da0b3' '#2f3b48' '#b02a2a' '#8fbf5a'
  interior "$P/SAMPLE-2.jpg" 1600 1200 302 kitchen '#e7dcd5' '#6e4b33' '#7a1f2e'
  interior "$P/SAMPLE-3.jpg" 1600 1200 303 bedroom '#f6dc7a' '#b89368' '#d98b2b'
  outdoor "$P/SAMPLE-4.jpg" 1600 1200 304 '#2a2f6b' '#c76a8e' '#4c3f7a' '#2e4a2a' '#ffd1a8'
  interior "$P/SAMPLE-5.jpg" 1600 1200 305 living '#b9c9a7' '#c9a77a' '#8a5a3c'
  # Listing 31415, as a real site's photos come: photo 1 taken upright on a phone (portrait,
  # stored as landscape pixels with an EXIF orientation tag of 6, "turn 90 degrees clockwise"),
  # photo 3 a PNG saved under a .jpg name.
  exterior "$P/15/31415-1.tmp.jpg" 900 1200 401 '#5b8fd0' '#d4e8f5' '#e8d7b0' '#4a3b32' '#2d6a4f' '#7fb24a'
  convert "$P/15/31415-1.tmp.jpg" -rotate -90 -strip -quality 85 "$P/15/31415-1.plain.jpg"
  with_orientation "$P/15/31415-1.plain.jpg" 6 "$P/15/31415-1.jpg"
  rm -f "$P/15/31415-1.tmp.jpg" "$P/15/31415-1.plain.jpg"
  interior "$P/15/31415-2.jpg" 1600 1200 402 kitchen '#efe7da' '#7b5a3c' '#3d6b5a'
  interior "$P/15/31415-3.tmp.jpg" 1600 1200 403 bedroom '#dfe6f2' '#a58a6a' '#3b5a8c'
  convert "$P/15/31415-3.tmp.jpg" -resize 400x300 -strip "PNG:$P/15/31415-3.jpg"
  rm -f "$P/15/31415-3.tmp.jpg"
  outdoor "$P/15/31415-4.jpg" 1600 1200 404 '#3a7bd5' '#bfe3ff' '#8a6f4e' '#4f7a34' '#ffffff'
  interior "$P/15/31415-5.jpg" 1600 1200 405 living '#e9d8c4' '#8c6b4a' '#6b2e3a'
  # Listing 60221 (names in other alphabets) shows photos of listing 98765.
  cp "$P/65/98765-1.jpg" "$P/21/60221-1.jpg"
  cp "$P/65/98765-2.jpg" "$P/21/60221-2.jpg"
  cp "$P/65/98765-4.jpg" "$P/21/60221-3.jpg"
}

# with_orientation in orientation out: the JPEG `in` with an EXIF segment holding only the
# orientation tag, as a phone camera writes it (big-endian TIFF, IFD0 with one SHORT entry).
with_orientation() {
  python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
src, orientation, dst = sys.argv[1], int(sys.argv[2]), sys.argv[3]
jpeg = open(src, "rb").read()
assert jpeg[:2] == b"\xff\xd8"
tiff = b"MM\x00\x2a" + struct.pack(">I", 8) + struct.pack(">H", 1)
tiff += struct.pack(">HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack(">I", 0)
body = b"Exif\x00\x00" + tiff
open(dst, "wb").write(jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + jpeg[2:])
PY
}

# ---------------------------------------------------------------- brochure data files
# HTML of hidden inputs with CR LF line ends, the form the brochure editor saves.
write_brochure() {  # write_brochure path title line...
  local path="$1" title="$2"
  shift 2
  mkdir -p "$(dirname "$path")"
  {
    printf '%s\r\n' '<html>' '<head><title>'"$title"'</title></head>' '<body>' \
      '<form name="brochure" method="post" action="brochure.asp">' \
      '<input type="hidden" name="layout" value="standard">'
    printf '%s\r\n' "$@"
    printf '%s\r\n' '</form>' '</body>' '</html>'
  } >"$path"
}

feat() { printf '<input type="hidden" name="feat%s" value="%s">' "$1" "$2"; }
ind() { printf '<input type="hidden" name="ind%s" value="%s">' "$1" "$2"; }
map() { printf '<input type="hidden" name="map%s" value="%s">' "$1" "$2"; }

make_brochures() {
  local D="$SITE/docs/property"
  write_brochure "$D/65/98765/brochure1.htm" "Brochure 98765" \
    "$(feat 1 'Hardwood floors throughout')" \
    "$(feat 2 'Sun-filled open-concept living and dining room with a gas fireplace and built-in bookshelves')" \
    "$(feat 3 'Renovated caf&#233;-style kitchen with quartz counters')" \
    "$(feat 4 'Primary suite with walk-in closet')" \
    "$(feat 5 'Landscaped garden and stone patio')" \
    "$(feat 6 'Two blocks from the lake &#38; the town beach')" \
    "$(ind 1 1)" "$(ind 2 2)" "$(ind 3 3)" "$(ind 4 4)" "$(ind 5 5)" \
    "$(map 1 1)" "$(map 2 2)" "$(map 3 3)" "$(map 4 4)" "$(map 5 5)"
  write_brochure "$D/80/24680/brochure1.htm" "Brochure 24680" \
    "$(feat 1 'Quiet cul-de-sac setting')" \
    "$(feat 2 'Updated bath with soaking tub')" \
    "$(feat 3 'Bright bedrooms with large closets')" \
    "$(ind 1 1)" "$(ind 2 2)" "$(ind 3 3)" \
    "$(map 1 1)" "$(map 2 2)" "$(map 3 3)"
  write_brochure "$D/VIDURERIVOZ/brochure1.htm" "Sample brochure" \
    "$(feat 1 'Classic colonial on a corner lot')" \
    "$(feat 2 'Eat-in kitchen with butcher-block island')" \
    "$(feat 3 'Three sunny bedrooms upstairs')" \
    "$(feat 4 'Evening views over the water')" \
    "$(feat 5 'Family room with reading nook')" \
    "$(ind 1 1)" "$(ind 2 2)" "$(ind 3 3)" "$(ind 4 4)" "$(ind 5 5)" \
    "$(map 1 1)" "$(map 2 2)" "$(map 3 3)" "$(map 4 4)" "$(map 5 5)"
  # A real site's listing: long texts everywhere and a feature list longer than either layout
  # has room for at full size.
  write_brochure "$D/15/31415/brochure1.htm" "Brochure 31415" \
    "$(feat 1 'Gated hilltop estate with panoramic views of Saddleback Mountain and the canyon')" \
    "$(feat 2 'Chef&#39;s kitchen with two islands, a six-burner range and a walk-in pantry')" \
    "$(feat 3 'Primary suite with a private balcony, fireplace and spa bath')" \
    "$(feat 4 'Five further bedrooms, each with its own bath')" \
    "$(feat 5 'Home office and library with built-in walnut shelving')" \
    "$(feat 6 'Resort-style pool, spa and outdoor kitchen')" \
    "$(feat 7 'Four-car garage with electric vehicle chargers')" \
    "$(feat 8 'Owned solar panels and whole-house battery')" \
    "$(feat 9 'Wine cellar for 1,200 bottles')" \
    "$(feat 10 'Home theatre with tiered seating')" \
    "$(feat 11 'Guest casita with kitchenette')" \
    "$(feat 12 'Award-winning Capistrano schools')" \
    "$(ind 1 1)" "$(ind 2 2)" "$(ind 3 3)" "$(ind 4 4)" "$(ind 5 5)" \
    "$(map 1 1)" "$(map 2 2)" "$(map 3 3)" "$(map 4 4)" "$(map 5 5)"
  # Saved as UTF-8 by a current editor: names and features in Polish, Greek, Vietnamese and
  # Russian, and references above 255.
  write_brochure "$D/21/60221/brochure1.htm" "Brochure 60221" \
    "$(feat 1 'Kamienica z 1905 roku, odnowiona elewacja i klatka schodowa')" \
    "$(feat 2 'Φωτεινό σαλόνι με τζάκι &#8212; θέα στην αυλή')" \
    "$(feat 3 'Bếp mới, sàn gỗ sồi và cửa sổ lớn')" \
    "$(feat 4 'Рядом парк, школа и трамвай')" \
    "$(feat 5 'Chef&#8217;s kitchen, price in &#8364; or z&#322;')" \
    "$(ind 1 1)" "$(ind 2 2)" "$(ind 3 3)" \
    "$(map 1 1)" "$(map 2 2)" "$(map 3 3)"
  write_brochure "$D/79/13579/brochure1.htm" "Brochure 13579" \
    "$(feat 1 'Move-in ready')" \
    "$(feat 2 'Low condo fees')"
}

make_template01
make_template02
make_headings
make_logo
make_badge
make_agent
make_photos
make_brochures
echo "pictures written under $SITE"
