#!/usr/bin/env bash
# Assembles the benchmark's program folder: the sample site with the listing 98765 (layout 02,
# five photo boxes) given five 1600x1200 photos of about 600 KB, the embedded catalog, the
# built-in QR encoder (no chart service) and the program itself.
#   bench/make_site.sh BUILD_DIR SITE_DIR
# The photos are generated once (they take a while) and kept in SITE_DIR/../bench-photos.
set -euo pipefail
build=$(cd "$1" && pwd)
site=$2
src=$(cd "$(dirname "$0")/.." && pwd)

photos=$(dirname "$site")/bench-photos
mkdir -p "$photos"
for n in 1 2 3 4 5; do
  if [ ! -s "$photos/$n.jpg" ]; then
    # Plasma with fine grain: a photo-like picture that compresses like one (about 600 KB).
    convert -seed "$n" -size 1600x1200 plasma:fractal -blur 0x1 -attenuate 0.3 \
      +noise Gaussian -quality 94 -sampling-factor 2x2 "jpg:$photos/$n.jpg.tmp"
    mv "$photos/$n.jpg.tmp" "$photos/$n.jpg"
  fi
done

rm -rf "$site"
mkdir -p "$site"
cp -a "$src"/sample/site/. "$site"/
cp "$build"/flyermill "$site"/
if [ -x "$build"/png2bmp ]; then cp "$build"/png2bmp "$site"/; fi
mkdir -p "$site"/db "$site"/brochures "$site"/tmp "$site"/wwwroot/photo/65
sqlite3 "$site"/db/KOVA.db < "$src"/sample/catalog.sql
for n in 1 2 3 4 5; do cp "$photos/$n.jpg" "$site/wwwroot/photo/65/98765-$n.jpg"; done
printf '%s\r\n' \
  'database path=db/' \
  'brochure path=brochures/' \
  'doc path=docs/' \
  'temp path=tmp/' \
  'agent photo path=agents/' \
  'web root=wwwroot/' \
  'db provider=sqlite' \
  'site host=example-homes.com' \
  'site display name=example-homes.com' \
  'qr service base=' > "$site"/flyermill.ini
