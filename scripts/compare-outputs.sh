#!/usr/bin/env bash
# Compares two folders made by scripts/reference-outputs.sh: pictures pixel
# for pixel (ImageMagick, AE = pixels that differ), every other file byte for
# byte (a PDF without its creation date). Prints one line a file that
# differs and exits 1 if any does.
set -uo pipefail
# ImageMagick's compare tells pixels apart; installed here when missing.
command -v compare >/dev/null || bash "$(dirname "$0")/install-deps.sh" imagemagick >&2 || exit 2
a=${1:?before}
b=${2:?after}
status=0
for f in "$a"/*; do
  name=$(basename "$f")
  g="$b/$name"
  if [ ! -e "$g" ]; then echo "missing: $name"; status=1; continue; fi
  case "$name" in
    *.png|*.jpg|*.tif)
      ae=$(compare -metric AE "$f" "$g" null: 2>&1) || true
      [ "$ae" = 0 ] || { echo "differs: $name ($ae pixels)"; status=1; }
      cmp -s "$f" "$g" || [ "$ae" != 0 ] || echo "same pixels, other bytes: $name" ;;
    *.pdf)
      cmp -s <(grep -av CreationDate "$f") <(grep -av CreationDate "$g") || { echo "differs: $name"; status=1; } ;;
    *)
      cmp -s "$f" "$g" || { echo "differs: $name"; status=1; } ;;
  esac
done
[ $status = 0 ] && echo "all $(ls "$a" | wc -l) outputs identical"
exit $status
