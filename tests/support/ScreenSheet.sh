#!/bin/sh
# Lays every picture of a screens folder on one contact sheet, each labelled with its name.
# usage: ScreenSheet.sh SCREENS_FOLDER SHEET.png
set -e
folder=$1
sheet=$2
if ! ls "$folder"/*.png >/dev/null 2>&1; then
    echo "screens-sheet: no pictures in $folder (run the tests that save them first)" >&2
    exit 1
fi
font=$(fc-match -f '%{file}' sans 2>/dev/null || true)
montage ${font:+-font "$font"} -label '%t' -pointsize 14 -fill white -background '#303030' \
    -geometry 400x300+6+6 -tile 3x "$folder"/*.png "$sheet"
echo "$sheet"
