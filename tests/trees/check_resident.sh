#!/bin/sh
# Runs the installed kolmo with no configuration and no path variables on
# the corpus's Latin Modern document: the psfonts.map of the user's TeX tree
# makes its fonts resident, their Type 1 files come from the prefix's tree,
# and Ghostscript prints the pages without an error and with ink on them.
#
# check_resident.sh --work DIR --dvi FILE
set -u
work= dvi=
while [ $# -gt 0 ]; do
  case $1 in
    --work) work=$2; shift 2 ;;
    --dvi) dvi=$2; shift 2 ;;
    *) echo "check_resident.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
run=$work/resident
rm -rf "$run" && mkdir -p "$run" || exit 2
cp "$dvi" "$run/doc.dvi"
(cd "$run" && env -u PRINTER -u TEXPACKED -u PKFONTS -u VFFONTS -u TEXINPUTS -u TEXPKS \
   -u TEXFONTS -u TEXCONFIG -u KOLMOHEADERS -u TEXPICTS -u XDG_CACHE_HOME \
   HOME="$work/home" SOURCE_DATE_EPOCH=0 "$work/prefix/bin/kolmo" -q doc) > "$run/kolmo.log" 2>&1
status=$?
cat "$run/kolmo.log"
fail() {
  echo "check_resident: $*" >&2
  exit 1
}
[ $status -eq 0 ] || fail "kolmo exited with $status"
[ -s "$run/kolmo.log" ] && fail "kolmo had something to say"
ps=$run/doc.ps
for font in LMRoman10-Regular LMRoman10-Bold LMRoman10-Italic LMMono10-Regular; do
  grep -q "^%%DocumentFonts:.* $font\( \|$\)\|^%%+ .*$font" "$ps" || fail "$font is not among the document fonts"
  # the Type 1 file itself, from the prefix's tree
  grep -q "^/FontName /$font def" "$ps" || fail "the font program of $font was not sent"
done
grep -q "^/enclmec" "$ps" || fail "the encoding lm-ec.enc was not sent"
# no bitmap font for them: the resident fonts print from their outlines
grep -q " df<" "$ps" && fail "a bitmap font was downloaded"
gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=bbox "$ps" > "$run/gs.log" 2>&1 || fail "Ghostscript failed"
grep -q "Error" "$run/gs.log" && fail "Ghostscript reported an error: $(cat "$run/gs.log")"
grep -q "^%%HiResBoundingBox: [0-9]" "$run/gs.log" || fail "no ink on the pages: $(cat "$run/gs.log")"
echo "Latin Modern printed resident from the TeX trees"
