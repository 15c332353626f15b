#!/bin/sh
# The committed glyph tables are what tools/glyphnames makes from this
# machine's Adobe Glyph List, lmodern and tex-gyre files: runs the generator
# into copies and compares them with the committed files.
#   tables_current.sh NODE SOURCE_DIR WORK_DIR
set -u
node=$1 src=$2 work=$3
for f in /usr/share/aglfn/glyphlist.txt /usr/share/texmf/fonts/enc/dvips/lm/lm-ec.enc; do
  [ -f "$f" ] || { echo "skipped: no $f"; exit 77; }
done
rm -rf "$work" && mkdir -p "$work" || exit 2
cp "$src/prologue/texps.pro" "$work/texps.pro" || exit 2
"$node" "$src/tools/glyphnames/make-glyph-tables.mjs" --out "$work/glyph_tables.cpp" --texps "$work/texps.pro" || exit 1
cmp "$work/glyph_tables.cpp" "$src/src/fonts/glyph_tables.cpp" && cmp "$work/texps.pro" "$src/prologue/texps.pro"
