#!/bin/sh
# Makes the PK fonts (with their raster dumps) that the render check's runs
# need and the test font tree lacks, with kolmo-mkpk.
#
# make_fonts.sh --bin DIR --fonts DIR --out DIR --dvi-dir DIR -- "OPTIONS" ...
#
#   --bin      directory holding kolmo-reference and kolmo-mkpk
#   --fonts    the test font tree (tfm/, ttf/, type1/, pk/<dpi>dpi/)
#   --out      where the new fonts go, as OUT/<dpi>dpi/<name>.<dpi>pk and .dump
#   --dvi-dir  every *.dvi in it is looked at
#   each OPTIONS is one run's resolution and magnification options, e.g. "-D 600"
# A font the outline fonts cannot make is reported and left out (the check
# then shows its characters missing). Exit code 0, or 2 when a tool is missing.

set -u
bin= fonts= out= dvi_dir=
while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$2; shift 2 ;;
    --fonts) fonts=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --dvi-dir) dvi_dir=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "make_fonts.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -x "$bin/kolmo-reference" ] && [ -x "$bin/kolmo-mkpk" ] || {
  echo "make_fonts.sh: kolmo-reference or kolmo-mkpk missing in $bin" >&2
  exit 2
}
mkdir -p "$out"
wanted=$out/wanted.txt
: > "$wanted"
for options in "$@"; do
  for dvi in "$dvi_dir"/*.dvi; do
    # shellcheck disable=SC2086
    "$bin/kolmo-reference" $options --dumps "$out" --dumps "$fonts/pk" --missing-fonts "$dvi" \
      >> "$wanted" || echo "make_fonts.sh: cannot list the fonts of $dvi" >&2
  done
done
sort -u "$wanted" | while read -r name dpi; do
  dir=$out/${dpi}dpi
  mkdir -p "$dir"
  "$bin/kolmo-mkpk" -q -d "$fonts" --output "$dir/$name.${dpi}pk" \
    --dump "$dir/$name.${dpi}dump" "$name" "$dpi" ||
    echo "make_fonts.sh: could not make $name at $dpi dpi" >&2
done
exit 0
