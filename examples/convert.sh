#!/bin/sh
# Converts the sample page with kolmo into sample.ps and, when Ghostscript
# is installed, renders it to sample.png. Everything it needs is in this
# directory: the DVI file, its TFM files and its PK fonts.
#
# usage: examples/convert.sh [KOLMO [OUTDIR]]
#   KOLMO   the program (default: build/release/bin/kolmo, which scripts/sample builds)
#   OUTDIR  where sample.ps and sample.png go (default: the current directory)
set -e
here=$(cd "$(dirname "$0")" && pwd)
kolmo=${1:-$here/../build/release/bin/kolmo}
out=${2:-.}
TEXFONTS=$here/fonts TEXPKS=$here/fonts "$kolmo" -o "$out/sample.ps" "$here/sample.dvi"
if command -v gs >/dev/null 2>&1; then
  rm -f "$out/sample.png"
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r100 -dLastPage=1 \
     -sOutputFile="$out/sample.png" "$out/sample.ps"
  if [ ! -s "$out/sample.png" ]; then
    echo "Ghostscript rendered no page from $out/sample.ps" >&2
    exit 1
  fi
  echo "wrote $out/sample.ps and $out/sample.png"
else
  echo "wrote $out/sample.ps (install ghostscript to render it)"
fi
