#!/usr/bin/env bash
# Renders the page's two raster pictures from scratch with ImageMagick. The outputs are committed;
# run this again only to change the artwork.
set -euo pipefail
cd "$(dirname "$0")/../src/assets"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Background, 1274x718: dark green night, a green glow upper left, a yellow one lower right,
# a floor of perspective lines, and scattered sparks.
# Glows are drawn small, blurred and scaled up: soft edges everywhere, and quick to render.
convert -size 319x180 xc:none -fill '#0e3f1b' -draw "ellipse 70,40 120,80 0,360" -blur 0x40 \
  -resize 1274x718\! "$tmp/green.png"
convert -size 319x180 xc:none -fill '#3d3608' -draw "ellipse 260,150 90,60 0,360" -blur 0x36 \
  -resize 1274x718\! "$tmp/yellow.png"
convert -size 1274x718 xc:'#050a07' \
  "$tmp/green.png" -compose screen -composite \
  "$tmp/yellow.png" -compose screen -composite \
  \( -size 1274x718 xc:none -stroke '#2bd96a40' -strokewidth 1 \
     -draw "line 637,420 -600,718" -draw "line 637,420 -200,718" -draw "line 637,420 200,718" \
     -draw "line 637,420 480,718" -draw "line 637,420 637,718" -draw "line 637,420 794,718" \
     -draw "line 637,420 1074,718" -draw "line 637,420 1474,718" -draw "line 637,420 1874,718" \
     -draw "line 0,450 1274,450" -draw "line 0,490 1274,490" -draw "line 0,545 1274,545" \
     -draw "line 0,615 1274,615" -draw "line 0,705 1274,705" \) -compose over -composite \
  \( -size 1274x718 xc:none -fill '#fce32766' \
     -draw "circle 180,120 182,120" -draw "circle 960,90 962,90" -draw "circle 1100,300 1101,300" \
     -draw "circle 420,260 421,260" -draw "circle 760,180 762,180" -draw "circle 300,380 301,380" \
     -draw "circle 1180,520 1182,520" -draw "circle 80,600 81,600" -blur 0x1.2 \) -compose screen -composite \
  -ordered-dither o8x8,32 \
  -depth 8 -strip PNG24:background-launcher.png

# Game logo, 228x164: "TORVI RUSH" in two slanted lines, yellow with a green edge and a dark
# green shadow, on transparency.
convert -size 228x164 xc:none -gravity center \
  -font DejaVu-Sans-Bold -pointsize 52 \
  -fill '#0b3d1a' -annotate -10x0+3-25 'TORVI' -annotate -10x0+3+37 'RUSH' \
  -fill '#fce327' -stroke '#22c55e' -strokewidth 2 -annotate -10x0+0-28 'TORVI' -annotate -10x0+0+34 'RUSH' \
  -depth 8 -strip PNG32:torvirush.png
