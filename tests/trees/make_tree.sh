#!/bin/sh
# Lays out TeX trees as TeX installations do, for runs of kolmo with no
# configuration at all, and installs kolmo beside one of them:
#
#   WORK/home/texmf          the user's tree: the Computer Modern, AMS and
#                            Euler metrics of the test fonts (fonts/tfm/public/cm),
#                            their PK fonts (fonts/pk/ljfour/public/cm/dpiN/NAME.pk)
#                            and a psfonts.map (fonts/map/kolmo) that
#                            makes Latin Modern resident
#   WORK/prefix              kolmo installed (bin, share/kolmo) with the
#                            prefix's tree share/texmf: Latin Modern and TeX
#                            Gyre metrics, Type 1 fonts, encodings and maps
#                            of the Debian packages (fonts/tfm/public/lm, ...)
#
# make_tree.sh --build DIR --fonts DIR --texmf "DIR ..." --work DIR [--extra-pk DIR]
set -eu
build= fonts= texmf= work= extra_pk=
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --fonts) fonts=$2; shift 2 ;;
    --texmf) texmf=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --extra-pk) extra_pk=$2; shift 2 ;;
    *) echo "make_tree.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$build" ] && [ -n "$fonts" ] && [ -n "$work" ] || { echo "make_tree.sh: missing arguments" >&2; exit 2; }

rm -rf "$work"
mkdir -p "$work/home" "$work/prefix"
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
user=$work/home/texmf
prefix_tree=$work/prefix/share/texmf

# The Debian packages' directories, linked in where a TeX tree keeps them.
debian_tfm=
for t in $(echo "$texmf" | tr ';' ' '); do
  for kind in tfm/public type1/public enc/dvips map/dvips; do
    for package in lm tex-gyre; do
      if [ -d "$t/fonts/$kind/$package" ] && [ ! -e "$prefix_tree/fonts/$kind/$package" ]; then
        mkdir -p "$prefix_tree/fonts/$kind"
        ln -s "$t/fonts/$kind/$package" "$prefix_tree/fonts/$kind/$package"
      fi
    done
  done
  debian_tfm="$debian_tfm $t/fonts/tfm"
done
[ -e "$prefix_tree/fonts/tfm/public/lm" ] || { echo "make_tree.sh: no Latin Modern in $texmf" >&2; exit 2; }

# The other metrics of the test fonts go to the user's tree.
mkdir -p "$user/fonts/tfm/public/cm"
# shellcheck disable=SC2086
find -L $debian_tfm -name '*.tfm' 2>/dev/null | sed 's|.*/||' | sort -u > "$work/debian_tfm"
for f in "$fonts"/tfm/*.tfm; do
  name=${f##*/}
  grep -qxF "$name" "$work/debian_tfm" || ln -s "$f" "$user/fonts/tfm/public/cm/$name"
done

# PK fonts as TeX trees hold them: dpiN/NAME.pk.
for root in "$fonts/pk" $extra_pk; do
  [ -d "$root" ] || continue
  for d in "$root"/*dpi; do
    [ -d "$d" ] || continue
    dpi=${d##*/}
    dpi=${dpi%dpi}
    target=$user/fonts/pk/ljfour/public/cm/dpi$dpi
    mkdir -p "$target"
    for f in "$d"/*."${dpi}pk"; do
      [ -f "$f" ] || continue
      name=${f##*/}
      [ -e "$target/${name%."${dpi}pk"}.pk" ] || ln -s "$f" "$target/${name%."${dpi}pk"}.pk"
    done
  done
done

mkdir -p "$user/fonts/map/kolmo"
cp "$prefix_tree/fonts/map/dvips/lm/lm-ec.map" "$user/fonts/map/kolmo/psfonts.map"
echo "trees made in $work"
