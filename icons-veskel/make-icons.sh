#!/usr/bin/env bash
# Draws the application logo (a rounded square with a white "V" chevron) and
# writes every icon file the packaging and the Windows resource use.
# Needs ImageMagick 6 (convert) and png2icns (icnsutils).
set -euo pipefail
cd "$(dirname "$0")"
convert=/usr/bin/convert
[[ -x $convert ]] || convert=convert

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Drawn at 4096 px and scaled down, which gives soft anti-aliased edges.
$convert -size 4096x4096 xc:none \
  -fill '#1748c9' -draw 'roundrectangle 256,256 3839,3839 800,800' \
  -fill '#2f6bff' -draw 'roundrectangle 256,256 3839,2300 800,800' \
  -fill '#1748c9' -draw 'rectangle 256,1900 3839,2300' \
  -fill white -draw 'polygon 1000,1150 1520,1150 2048,2560 2576,1150 3096,1150 2330,3000 1766,3000' \
  -fill '#ffb21f' -draw 'circle 2048,1280 2048,1000' \
  -filter Lanczos -resize 1024x1024 "PNG32:$work/logo-1024.png"

png() {  # side, output
  $convert "$work/logo-1024.png" -filter Lanczos -resize "$1x$1" -strip \
    -define png:exclude-chunks=date,time "PNG32:$2"
}

png 32 32x32.png
png 128 128x128.png
png 256 128x128@2x.png
for side in 16 24 32 48 64 256; do
  png "$side" "resource/icon-$side.png"
done

for side in 16 32 48 128 256 512; do
  png "$side" "$work/icns-$side.png"
done
png2icns icon.icns "$work"/icns-{16,32,48,128,256,512}.png "$work/logo-1024.png" >/dev/null

$convert "$work/logo-1024.png" -define icon:auto-resize=256,128,64,48,32,24,16 icon.ico
