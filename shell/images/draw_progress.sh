#!/bin/sh
# Draws the three stage pictures of the staged progress list (pending, in progress, finished) with
# ImageMagick. Run once from this folder; the results are committed.
set -e
convert -size 16x16 xc:none -fill '#D8D8D8' -stroke '#9A9A9A' -draw 'circle 7.5,7.5 12,7.5' \
  -strip PNG32:BITMAP/PROGRESS_NONE.png
convert -size 16x16 xc:none -fill '#F5B800' -stroke '#B07F00' -draw 'polygon 4,2 13,7.5 4,13' \
  -strip PNG32:BITMAP/PROGRESS_BUSY.png
convert -size 16x16 xc:none -fill none -stroke '#2E8B3A' -strokewidth 2.5 -draw 'polyline 3,8 7,12 13,3' \
  -strip PNG32:BITMAP/PROGRESS_FINISHED.png
