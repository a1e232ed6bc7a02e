#!/usr/bin/env bash
# The benchmark brochure (layout 02) composed by ImageMagick in one process, as a site would script
# it: the background, five photos fitted into their boxes and centred, the texts, the QR picture,
# the full page at quality 95 and the one-sixth thumbnail at quality 85 (both 4:2:0, as the
# program writes them).
#   bench/imagemagick_brochure.sh SITE QR.png OUT_FOLDER
# Font files come from FM_FONT_REGULAR, FM_FONT_BOLD and FM_FONT_ITALIC (looked up once by
# scripts/bench, so that the lookup is not timed). The photos are 1600x1200.
set -euo pipefail
site=$1
qr=$2
out=$3
photo=$site/wwwroot/photo/65/98765
regular=${FM_FONT_REGULAR:?}
bold=${FM_FONT_BOLD:?}
italic=${FM_FONT_ITALIC:?}

# Photo boxes of layout 02 on a 2550-pixel-wide page (left, top, right, bottom).
boxes=("49 190 1720 1155" "49 1256 892 1824" "52 1945 847 2464" "877 1945 1672 2464"
       "1702 1945 2497 2464")
args=()
n=1
for box in "${boxes[@]}"; do
  read -r l t r b <<<"$box"
  bw=$((r - l)) bh=$((b - t))
  w=$bw h=$(((bw * 1200 + 800) / 1600))
  if [ "$h" -gt "$bh" ]; then h=$bh w=$(((bh * 1600 + 600) / 1200)); fi
  args+=(\( "$photo-$n.jpg" -resize "${w}x${h}!" \) -geometry "+$((l + (bw - w) / 2))+$((t + (bh - h) / 2))"
         -composite)
  n=$((n + 1))
done

exec convert "$site/template02.jpg" "${args[@]}" \
  \( "$qr" -resize 340x340! \) -geometry +49+2776 -composite \
  -fill white -font "$bold" -pointsize 48 -annotate +40+75 '123 Main St, Springfield, IL 62704' \
  -fill '#0f4773' -pointsize 48 -annotate +1805+255 '$1,234,567' \
  -fill black -font "$regular" -pointsize 48 -annotate +1805+330 'For Sale' \
  -fill '#4d4d4d' -font "$italic" -pointsize 44 \
  -annotate +1805+500 '3Bed • 2Bath' -annotate +1805+580 '2 Car Garage' \
  -annotate +1805+660 '2,400 sq. ft.' -annotate +1805+740 'MLS#A123' \
  -fill '#0f4773' -font "$bold" -pointsize 50 -annotate +927+1305 'PROPERTY FEATURES' \
  -fill black -font "$regular" -pointsize 50 \
  -annotate +960+1410 'Hardwood floors throughout' \
  -annotate +960+1490 'Sun-filled open-concept living and dining room with a' \
  -annotate +927+1570 'gas fireplace and built-in bookshelves' \
  -annotate +960+1650 'Renovated café-style kitchen with quartz counters' \
  -annotate +960+1730 'Primary suite with walk-in closet' \
  -annotate +960+1810 'Landscaped garden and stone patio' \
  -annotate +960+1890 'Two blocks from the lake & the town beach' \
  -fill '#4d4d4d' -pointsize 48 \
  -annotate +210+2630 'Contact Seller, Mary Major for more info: 217-555-0101  •  217-555-0102x12' \
  -annotate +440+2945 'Scan here' -annotate +440+3025 'or visit example-homes.com' \
  -annotate +440+3105 'Enter MLS # A123' \
  -sampling-factor 2x2 -quality 95 -write "$out/im-full.jpg" \
  -resize 425x550! -quality 85 "$out/im-thumb.jpg"
