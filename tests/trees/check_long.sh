#!/bin/sh
# The corpus's 520-page document with its text fonts made resident, mapped
# to Latin Modern by the lmodern package's lm-rep-cmtext.map (found in the
# TeX trees), converted by the installed kolmo with its shipped config.ps:
# the printer memory that file sets keeps the document in one section, so
# every page carries its %%Page comment and psselect picks pages by them.
#
# check_long.sh --work DIR --dvi FILE
check=check_long
. "$(dirname "$0")/installed.sh"
run=$work/long
rm -rf "$run" && mkdir -p "$run/home" || exit 2
ln -s "$work/home/texmf" "$run/home/texmf"
echo "p +lm-rep-cmtext.map" > "$run/home/kolmo.ini"
cp "$dvi" "$run/long.dvi"
run_kolmo "$run" "$run/home" long
ps=$run/long.ps
grep -q "^/FontName /LMRoman10-Regular def" "$ps" || fail "the text fonts were not made resident"
grep -q "^%KOLMOBeginSection" "$ps" && fail "the document was cut into sections"
grep -q "^%%Pages: 520$" "$ps" || fail "not 520 pages in the header comments"
pages=$(grep -c "^%%Page: " "$ps")
[ "$pages" -eq 520 ] || fail "$pages %%Page comments, not 520"
psselect -q -p3,520 "$ps" "$run/picked.ps" || fail "psselect failed"
picked=$(grep -c "^%%Page: " "$run/picked.ps")
[ "$picked" -eq 2 ] || fail "psselect picked $picked pages, not 2"
inked=$(inked_pages "$run/picked.ps") || exit 1
[ "$inked" -eq 2 ] || fail "the picked pages are not both printed: $(cat "$run/picked.ps.gs.log")"
echo "one section, 520 pages with their comments, psselect picks pages 3 and 520"
