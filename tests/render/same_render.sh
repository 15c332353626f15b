#!/bin/sh
# Two runs of kolmo on one DVI file, with different options that must not
# change what prints, rendered by Ghostscript in full colour (no black-text
# mode) at the run's resolution and compared byte for byte, page by page.
#
# same_render.sh --bin DIR --fonts DIR --extra-pk DIR --prologue DIR --work DIR
#                --dpi N --first "OPTIONS" --second "OPTIONS" file.dvi
#
# Exit code 0 when every page of the two renders is the same, 1 when they
# differ, 2 when a step could not run.
set -u
bin= fonts= extra_pk= prologue= work= dpi=300 first= second=
while [ $# -gt 1 ]; do
  case $1 in
    --bin) bin=$2; shift 2 ;;
    --fonts) fonts=$2; shift 2 ;;
    --extra-pk) extra_pk=$2; shift 2 ;;
    --prologue) prologue=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --dpi) dpi=$2; shift 2 ;;
    --first) first=$2; shift 2 ;;
    --second) second=$2; shift 2 ;;
    *) echo "same render: unknown argument $1" >&2; exit 2 ;;
  esac
done
dvi=$1
absolute() {
  case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s/%s\n' "$(pwd)" "$1" ;; esac
}
bin=$(absolute "$bin") fonts=$(absolute "$fonts") extra_pk=$(absolute "$extra_pk")
prologue=$(absolute "$prologue") work=$(absolute "$work") dvi=$(absolute "$dvi")
cannot() {
  echo "same render: $*" >&2
  exit 2
}
rm -rf "$work" && mkdir -p "$work/1" "$work/2" || cannot "cannot make $work"
: > "$work/config.ps"
render() {  # n options
  [ -e "$work/psfonts.map" ] || : > "$work/psfonts.map"  # none of the machine's maps
  # shellcheck disable=SC2086
  (cd "$work" && env -u PRINTER -u TEXPACKED -u PKFONTS -u VFFONTS -u TEXINPUTS \
     HOME="$work" TEXCONFIG="$work" TZ=UTC SOURCE_DATE_EPOCH=0 KOLMOHEADERS="$prologue" \
     TEXPKS="$extra_pk/%ddpi/%f.%dpk;$fonts/pk/%ddpi/%f.%dpk" TEXFONTS="$fonts/tfm" \
     "$bin/kolmo" -q -D "$dpi" $2 -o "$work/$1.ps" "$dvi") > "$work/kolmo$1.log" 2>&1 ||
    { cat "$work/kolmo$1.log" >&2; cannot "kolmo $2 failed"; }
  gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=ppmraw -r"$dpi" -sPAPERSIZE=letter -dFIXEDMEDIA \
     -sOutputFile="$work/$1/page%d.ppm" "$work/$1.ps" > "$work/gs$1.log" 2>&1 ||
    { cat "$work/gs$1.log" >&2; cannot "Ghostscript failed on $work/$1.ps"; }
}
render 1 "$first"
render 2 "$second"
pages=$(ls "$work/1" | wc -l)
[ "$pages" -gt 0 ] || cannot "no pages"
[ "$pages" -eq "$(ls "$work/2" | wc -l)" ] || { echo "the page counts differ"; exit 1; }
bad=0
n=1
while [ $n -le "$pages" ]; do
  if cmp -s "$work/1/page$n.ppm" "$work/2/page$n.ppm"; then
    rm -f "$work/1/page$n.ppm" "$work/2/page$n.ppm"
  else
    echo "page $n differs ($work/1/page$n.ppm, $work/2/page$n.ppm)"
    bad=1
  fi
  n=$((n + 1))
done
echo "$pages pages: $([ $bad -eq 0 ] && echo the same || echo differences found) with \"$first\" and \"$second\""
exit $bad
