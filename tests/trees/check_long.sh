#!/bin/sh
# The corpus's 520-page document with its text fonts made resident, mapped
# to Latin Modern by the lmodern package's lm-rep-cmtext.map (found in the
# TeX trees), converted by the installed kolmo with its shipped config.ps:
# the printer memory that file sets keeps the document in one section, so
# every page carries its %%Page comment and psselect picks pages by them.
#
# check_long.sh --work DIR --dvi FILE
set -u
work= dvi=
while [ $# -gt 0 ]; do
  case $1 in
    --work) work=$2; shift 2 ;;
    --dvi) dvi=$2; shift 2 ;;
    *) echo "check_long.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
run=$work/long
rm -rf "$run" && mkdir -p "$run/home" || exit 2
ln -s "$work/home/texmf" "$run/home/texmf"
echo "p +lm-rep-cmtext.map" > "$run/home/kolmo.ini"
cp "$dvi" "$run/long.dvi"
(cd "$run" && env -u PRINTER -u TEXPACKED -u PKFONTS -u VFFONTS -u TEXINPUTS -u TEXPKS \
   -u TEXFONTS -u TEXCONFIG -u KOLMOHEADERS -u TEXPICTS -u XDG_CACHE_HOME \
   HOME="$run/home" SOURCE_DATE_EPOCH=0 "$work/prefix/bin/kolmo" -q long) > "$run/kolmo.log" 2>&1
status=$?
cat "$run/kolmo.log"
fail() {
  echo "check_long: $*" >&2
  exit 1
}
[ $status -eq 0 ] || fail "kolmo exited with $status"
[ -s "$run/kolmo.log" ] && fail "kolmo had something to say"
ps=$run/long.ps
grep -q "^/FontName /LMRoman10-Regular def" "$ps" || fail "the text fonts were not made resident"
grep -q "^%KOLMOBeginSection" "$ps" && fail "the document was cut into sections"
grep -q "^%%Pages: 520$" "$ps" || fail "not 520 pages in the header comments"
pages=$(grep -c "^%%Page: " "$ps")
[ "$pages" -eq 520 ] || fail "$pages %%Page comments, not 520"
psselect -q -p3,520 "$ps" "$run/picked.ps" || fail "psselect failed"
picked=$(grep -c "^%%Page: " "$run/picked.ps")
[ "$picked" -eq 2 ] || fail "psselect picked $picked pages, not 2"
gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=bbox "$run/picked.ps" > "$run/gs.log" 2>&1 || fail "Ghostscript failed"
grep -q "Error" "$run/gs.log" && fail "Ghostscript reported an error: $(cat "$run/gs.log")"
[ "$(grep -c "^%%HiResBoundingBox: [0-9]" "$run/gs.log")" -eq 2 ] || fail "the picked pages are not both printed: $(cat "$run/gs.log")"
echo "one section, 520 pages with their comments, psselect picks pages 3 and 520"
