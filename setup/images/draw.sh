#!/bin/sh
# Draws the shared pictures and cursors with ImageMagick. The transparent pictures are drawn on magenta,
# the colour their lower-left pixel gives the program as the one not to draw. Run once from this folder;
# the results are committed.
set -e
key='#FF00FF'
glyph() {  # name background draw-commands...
  name=$1; bg=$2; shift 2
  convert -size 16x16 "xc:$bg" -strokewidth 1 "$@" "PNG24:BITMAP/$name.png"
}
glyph FOLDER "$key" -fill '#F2C94C' -stroke '#9A7B1C' -draw 'polygon 1,4 6,4 7,5 14,5 14,13 1,13'
glyph FOLDERUP "$key" -fill '#F2C94C' -stroke '#9A7B1C' -draw 'polygon 1,4 6,4 7,5 14,5 14,13 1,13' \
  -fill '#2E6FBF' -stroke '#2E6FBF' -draw 'polygon 7,7 10,10 8,10 8,12 6,12 6,10 4,10'
glyph SELECTED white -fill white -stroke '#404040' -draw 'rectangle 2,2 13,13' -stroke '#1E8C3A' -strokewidth 2 \
  -draw 'polyline 4,8 7,11 12,4'
glyph UNSELECTED white -fill white -stroke '#404040' -draw 'rectangle 2,2 13,13'
glyph CATALOG "$key" -fill '#7A4E2D' -stroke '#4A2E18' -draw 'rectangle 2,2 13,13' -fill '#E8D9B5' -draw 'rectangle 4,4 11,7' \
  -draw 'rectangle 4,9 11,11'
for n in 0 1 2 3 4 5; do
  args=""
  i=0
  while [ $i -lt 5 ]; do
    x=$((i * 16))
    fill='#C8C8C8'; [ $i -lt $n ] && fill='#F5B800'
    args="$args -fill '$fill' -stroke '#806000' -draw \"polygon $((x+8)),1 $((x+10)),6 $((x+15)),6 $((x+11)),9 $((x+13)),14 $((x+8)),11 $((x+3)),14 $((x+5)),9 $((x+1)),6 $((x+6)),6\""
    i=$((i + 1))
  done
  eval convert -size 80x16 "'xc:$key'" $args "PNG24:BITMAP/RATINGSTAR_$n.png"
done
glyph MENUBUMP "$key" -fill '#404040' -stroke '#404040' -draw 'polygon 5,6 11,6 8,10'
glyph PEN "$key" -fill '#2E6FBF' -stroke '#1C4478' -draw 'polygon 3,12 4,9 11,2 14,5 7,12' -fill '#F0D090' -draw 'polygon 3,12 4,9 7,12'
glyph LOCK "$key" -fill none -stroke '#606060' -strokewidth 2 -draw 'arc 4,2 12,11 180,360' -strokewidth 1 \
  -fill '#D4A017' -stroke '#8A6500' -draw 'rectangle 3,7 12,14'
glyph CHECK "$key" -fill none -stroke '#1E8C3A' -strokewidth 3 -draw 'polyline 2,8 6,12 14,3'
glyph SPEAKER "$key" -fill '#404040' -stroke '#404040' -draw 'polygon 2,6 5,6 9,2 9,14 5,10 2,10' -fill none \
  -draw 'arc 8,4 14,12 -60,60'
glyph PREVIEW "$key" -fill none -stroke '#404040' -strokewidth 2 -draw 'circle 6,6 6,11' -draw 'line 10,10 14,14'
glyph VERSION "$key" -fill '#7B3FA0' -stroke '#7B3FA0' -draw 'polygon 2,2 5,2 8,10 11,2 14,2 9,14 7,14'
glyph OFFLINE "$key" -fill '#C0392B' -stroke '#7F1F15' -draw 'circle 8,8 8,2'
glyph ONLINE "$key" -fill '#27AE60' -stroke '#176A3A' -draw 'circle 8,8 8,2'
# Cursors: a footprint and an invisible one, 32 x 32 with transparency.
convert -size 32x32 xc:none -fill black -stroke white -draw 'ellipse 14,16 6,10 0,360' \
  -draw 'circle 10,3 10,5' -draw 'circle 15,2 15,4' -draw 'circle 20,4 20,6' "PNG32:CURSOR/FOOTPRINT.png"
convert -size 32x32 xc:none "PNG32:CURSOR/NOCURSOR.png"
