#!/bin/sh
# Draws the splash and about picture with ImageMagick. Run once from this folder; the result is committed.
set -e
convert -size 550x400 gradient:'#1F3B5C'-'#6FA8DC' \
  -fill '#FFFFFF' -stroke none -draw 'roundrectangle 40,60 210,170 12,12' \
  -fill '#6FA8DC' -draw 'polygon 55,155 105,95 140,135 160,115 195,155' \
  -fill '#F5B800' -draw 'circle 170,88 180,88' \
  -fill '#FFFFFF' -draw 'rectangle 222,109 246,121' -draw 'polygon 244,98 262,115 244,132' \
  -fill '#F2F2F2' -draw 'roundrectangle 270,60 440,170 12,12' \
  -fill '#1F3B5C' -draw 'rectangle 285,75 425,155' \
  -fill '#FFFFFF' -draw 'rectangle 40,300 510,302' \
  -strip -define png:compression-level=9 PNG24:SPLASH.png
