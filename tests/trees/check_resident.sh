#!/bin/sh
# Runs the installed kolmo with no configuration and no path variables on
# the corpus's Latin Modern document: the psfonts.map of the user's TeX tree
# makes its fonts resident, their Type 1 files come from the prefix's tree,
# and Ghostscript prints the pages without an error and with ink on them.
#
# check_resident.sh --work DIR --dvi FILE
check=check_resident
. "$(dirname "$0")/installed.sh"
run=$work/resident
rm -rf "$run" && mkdir -p "$run" || exit 2
cp "$dvi" "$run/doc.dvi"
run_kolmo "$run" "$work/home" doc
ps=$run/doc.ps
for font in LMRoman10-Regular LMRoman10-Bold LMRoman10-Italic LMMono10-Regular; do
  grep -q "^%%DocumentFonts:.* $font\( \|$\)\|^%%+ .*$font" "$ps" || fail "$font is not among the document fonts"
  # the Type 1 file itself, from the prefix's tree
  grep -q "^/FontName /$font def" "$ps" || fail "the font program of $font was not sent"
done
grep -q "^/enclmec" "$ps" || fail "the encoding lm-ec.enc was not sent"
# no bitmap font for them: the resident fonts print from their outlines
grep -q " df<" "$ps" && fail "a bitmap font was downloaded"
inked=$(inked_pages "$ps") || exit 1
[ "$inked" -gt 0 ] || fail "no ink on the pages: $(cat "$ps.gs.log")"
echo "Latin Modern printed resident from the TeX trees"
