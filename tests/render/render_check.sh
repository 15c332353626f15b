#!/bin/sh
# The render check: runs kolmo on a DVI file, renders its PostScript with
# Ghostscript at the run's resolution, draws the same pages with the
# independent reference (kolmo-reference) and compares them pixel for pixel.
# Prints one line per page; writes a diff image per differing page.
#
# render_check.sh --bin DIR --fonts DIR --work DIR [--extra-pk DIR] [--prologue DIR]
#                 [--plant glyph|rule] [--expect-difference]
#                 [--pk-only "DPI ..."] [--last-resort "DPI ..."]
#                 [--memory BYTES] [--sections "N ..."] [--expect-message TEXT]
#                 [--expect-fatal TEXT] [--make-fonts] [--maketexpk] [--library]
#                 [--kolmo FILE] [--home DIR [--env VAR=VALUE]...]
#                 -- [kolmo options] file.dvi
#
#   --bin       directory holding kolmo, kolmo-reference, kolmo-pbmdiff, kolmo-plant
#   --fonts     the test font tree (tfm/, pk/<dpi>dpi/ with the .dump files)
#   --extra-pk  a further PK tree laid out like fonts/pk, searched first
#   --work      scratch directory (emptied first)
#   --prologue  directory of kolmo's header files (tex.pro)
#   --plant     plant a fault in kolmo's output before rendering (kolmo-plant)
#   --expect-difference  succeed only when some page differs (planted faults)
#   --pk-only   offer kolmo and the reference only these PK resolutions
#   --last-resort  kolmo's last-resort sizes (configuration line R)
#   --memory    the printer memory kolmo budgets (configuration line m)
#   --sections  check that each section downloads exactly the characters its
#               pages set (kolmo-sectioncheck) and that the sections hold
#               these numbers of pages, in order
#   --expect-message  a line kolmo must write among its messages, alone or
#               after its program name and ": ", or the start of a message
#               (repeatable)
#   --expect-fatal  kolmo must stop with exit code 1 and this fatal message as
#               its last line, its output complete up to "%%EOF"; nothing is
#               rendered then
#   --kolmo     the kolmo program to run (default: kolmo in --bin)
#   --home      run kolmo with HOME=DIR and no path variables, finding its
#               fonts and headers with no configuration (the TeX trees)
#   --env       with --home, one variable more for kolmo (repeatable)
#   --make-fonts  kolmo gets no PK fonts at all: an empty home directory and
#               its compiled-in PK path, so that it makes every font with
#               kolmo-mkpk into its cache (~/.cache/kolmo/pk); each font must
#               be asked for once, and a second run must ask for none and
#               write the same file byte for byte
#   --maketexpk  with --make-fonts: MAKETEXPK names a font maker of the
#               user's (a script that logs its arguments and runs kolmo-mkpk)
#   --library   kolmo gets the PK fonts in one font library (kolmo-test-fli
#               packs the PK trees offered) and no PK path that holds any
# Exit code 0 on success, 1 when the pages differ (or, with
# --expect-difference, do not), 2 when a step could not run.

set -u
bin= fonts= extra_pk= work= prologue= plant= expect_difference=0 pk_only= last_resort=
memory= sections= messages= fatal= make_fonts=0 maketexpk=0 library=0 kolmo= home= home_env=
newline='
'

usage() {
  sed -n '2,/^$/p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case $1 in
    --bin) bin=$2; shift 2 ;;
    --fonts) fonts=$2; shift 2 ;;
    --extra-pk) extra_pk=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --prologue) prologue=$2; shift 2 ;;
    --plant) plant=$2; shift 2 ;;
    --expect-difference) expect_difference=1; shift ;;
    --pk-only) pk_only=$2; shift 2 ;;
    --last-resort) last_resort=$2; shift 2 ;;
    --memory) memory=$2; shift 2 ;;
    --sections) sections=$2; shift 2 ;;
    --expect-message) messages="$messages$2$newline"; shift 2 ;;
    --expect-fatal) fatal=$2; shift 2 ;;
    --make-fonts) make_fonts=1; shift ;;
    --maketexpk) maketexpk=1; shift ;;
    --library) library=1; shift ;;
    --kolmo) kolmo=$2; shift 2 ;;
    --home) home=$2; shift 2 ;;
    --env) home_env="$home_env $2"; shift 2 ;;
    --) shift; break ;;
    *) usage ;;
  esac
done
[ -n "$bin" ] && [ -n "$fonts" ] && [ -n "$work" ] && [ $# -gt 0 ] || usage

absolute() {
  case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s/%s\n' "$(pwd)" "$1" ;; esac
}
bin=$(absolute "$bin")
[ -n "$kolmo" ] || kolmo=$bin/kolmo
kolmo=$(absolute "$kolmo")
fonts=$(absolute "$fonts")
work=$(absolute "$work")
[ -n "$prologue" ] && prologue=$(absolute "$prologue")
[ -n "$extra_pk" ] && extra_pk=$(absolute "$extra_pk")

cannot() {
  echo "render check: $*" >&2
  exit 2
}

# The DVI file is the last argument; the others are options for kolmo. The
# reference gets those it knows (layout options), not kolmo's output-only ones.
hres=300 vres=300
kolmo_args= ref_args= dvi= want_value=
for arg in "$@"; do
  dvi=$arg
done
dvi=$(absolute "$dvi")
[ -f "$dvi" ] || cannot "no DVI file $dvi"

count=$#
i=0
for arg in "$@"; do
  i=$((i + 1))
  [ $i -eq $count ] && break
  kolmo_args="$kolmo_args $arg"
  if [ -n "$want_value" ]; then
    case $want_value in
      D) hres=$arg; vres=$arg ;; X) hres=$arg ;; Y) vres=$arg ;;
    esac
    want_value=
    ref_args="$ref_args $arg"
    continue
  fi
  case $arg in
    -D) want_value=D ;; -X) want_value=X ;; -Y) want_value=Y ;;
    -D*) hres=${arg#-D}; vres=$hres ;;
    -X*) hres=${arg#-X} ;;
    -Y*) vres=${arg#-Y} ;;
  esac
  case $arg in
    -[xyeObCplnD] | -pp | -[XY]) [ -z "$want_value" ] && want_value=other ;;
  esac
  case $arg in
    -[DXYxyeObCpln]* | -pp* | -r | -r1 | -A | -B) ref_args="$ref_args $arg" ;;
  esac
done

rm -rf "$work" && mkdir -p "$work/gs" "$work/ref" "$work/dvi" || cannot "cannot make $work"

# Both sides convert a copy in which the specials that draw are blanked out
# (kolmo-despecial); the first papersize special gives both the page size:
# the reference is told it, kolmo sets it in Ghostscript's page device.
copy=$work/dvi/$(basename "$dvi")
paper=$("$bin/kolmo-despecial" "$dvi" "$copy") || cannot "cannot copy $dvi without its drawing specials"
dvi=$copy
gs_paper="-sPAPERSIZE=letter -dFIXEDMEDIA"
ref_paper=
if [ -n "$paper" ]; then
  gs_paper="-sPAPERSIZE=letter"
  ref_paper="--paper $paper"
fi

# Fonts offered to both sides, in the same order: the extra tree first.
pk_roots="$extra_pk $fonts/pk"
if [ -n "$pk_only" ]; then
  pk_roots=
  k=0
  for root in $extra_pk $fonts/pk; do
    k=$((k + 1))
    mkdir -p "$work/pk$k"
    for d in $pk_only; do
      [ -d "$root/${d}dpi" ] && ln -s "$root/${d}dpi" "$work/pk$k/${d}dpi"
    done
    pk_roots="$pk_roots $work/pk$k"
  done
fi
pk_path= ref_dumps=
for root in $pk_roots; do
  pk_path="$pk_path${pk_path:+;}$root/%ddpi/%f.%dpk"
  ref_dumps="$ref_dumps --dumps $root"
done
: > "$work/config.ps"
ref_resort=
if [ -n "$last_resort" ]; then
  echo "R $last_resort" > "$work/config.ps"
  ref_resort="--last-resort $(echo $last_resort | tr ' ' ',')"
fi
[ -n "$memory" ] && echo "m $memory" >> "$work/config.ps"
# A document with a paper size prints on paper of that size: the shipped
# configuration's paper for any size, whose code sets the page device.
if [ -n "$paper" ]; then
  [ -n "$prologue" ] || cannot "a document with a papersize special needs --prologue"
  awk '/^@ unknown / { on = 1; print; next } on && /^@\+/ { print; next } { on = 0 }' \
    "$prologue/config.ps" >> "$work/config.ps"
  grep -q '^@ unknown' "$work/config.ps" || cannot "no paper for any size in $prologue/config.ps"
fi
if [ $library -eq 1 ]; then
  # shellcheck disable=SC2086
  "$bin/kolmo-test-fli" "$work/fonts.fli" $pk_roots || cannot "cannot make the font library"
  echo "L $work/;fonts" >> "$work/config.ps"
  pk_path="$work/no-pk/%f.%dpk"
fi

# kolmo, in a clean environment of its own.
header_env=
[ -n "$prologue" ] && header_env="KOLMOHEADERS=$prologue"
run_kolmo() {
  if [ -n "$home" ]; then
    # No path variables: kolmo finds everything with its compiled-in search
    # (the configuration file of the work directory is still read from ".").
    # shellcheck disable=SC2086
    (cd "$work" && env -u PRINTER -u TEXPACKED -u PKFONTS -u VFFONTS -u TEXINPUTS -u TEXPKS \
       -u TEXFONTS -u TEXCONFIG -u KOLMOHEADERS -u TEXPICTS -u XDG_CACHE_HOME \
       HOME="$home" TZ=UTC SOURCE_DATE_EPOCH=0 $home_env \
       "$kolmo" -q $kolmo_args -o "$work/out.ps" "$dvi") > "$work/kolmo.log" 2>&1
    return
  fi
  # An empty font map of its own: none of the machine's maps are read.
  [ -e "$work/psfonts.map" ] || : > "$work/psfonts.map"
  # shellcheck disable=SC2086
  (cd "$work" && env -u PRINTER -u TEXPACKED -u PKFONTS -u VFFONTS -u TEXINPUTS \
     HOME="$work" TEXCONFIG="$work" TZ=UTC SOURCE_DATE_EPOCH=0 \
     TEXPKS="$pk_path" TEXFONTS="$fonts/tfm" $header_env \
     "$kolmo" -q $kolmo_args -o "$work/out.ps" "$dvi") > "$work/kolmo.log" 2>&1
}
# With --make-fonts: no PK path but the compiled-in one, an empty home, and
# the outline fonts where kolmo's header path leads kolmo-mkpk. Without -q,
# so that each request shows as its "- command" line.
run_kolmo_making_fonts() {
  [ -e "$work/psfonts.map" ] || : > "$work/psfonts.map"
  # shellcheck disable=SC2086
  (cd "$work" && env -u PRINTER -u TEXPACKED -u PKFONTS -u VFFONTS -u TEXINPUTS -u TEXPKS \
     -u XDG_CACHE_HOME -u MAKETEXPK HOME="$work/home" TEXCONFIG="$work" TZ=UTC SOURCE_DATE_EPOCH=0 \
     TEXFONTS="$fonts/tfm" KOLMOHEADERS="$prologue;$fonts/ttf;$fonts/type1" ${maketexpk_env:+"$maketexpk_env"} \
     "$bin/kolmo" $kolmo_args -o "$work/out.ps" "$dvi") > "$1" 2>&1
}
if [ $make_fonts -eq 0 ]; then
  run_kolmo
  status=$?
else
  mkdir -p "$work/home"
  maketexpk_env=
  if [ $maketexpk -eq 1 ]; then
    printf '#!/bin/sh
echo "$@" >> "%s/my-mkpk.log"
exec "%s/kolmo-mkpk" -q --cache "$1" "$2"
' \
      "$work" "$bin" > "$work/my-mkpk"
    chmod +x "$work/my-mkpk"
    maketexpk_env="MAKETEXPK=$work/my-mkpk %n %d %b %m"
  fi
  run_kolmo_making_fonts "$work/first.log"
  status=$?
  cat "$work/first.log"
  asked=$(grep -c '^- ' "$work/first.log")
  twice=$(grep '^- ' "$work/first.log" | sort | uniq -d)
  made=$(find "$work/home/.cache/kolmo/pk" -type f -name '*pk' 2>/dev/null | wc -l)
  echo "kolmo asked for $asked fonts; the cache holds $made"
  [ "$asked" -gt 0 ] && [ "$asked" -eq "$made" ] && [ -z "$twice" ] ||
    { echo "render check: each missing font must be made once" >&2; exit 1; }
  if [ $maketexpk -eq 1 ] && [ "$(wc -l < "$work/my-mkpk.log")" -ne "$asked" ]; then
    echo "render check: MAKETEXPK was not run for each font" >&2; exit 1
  fi
  mv "$work/out.ps" "$work/first.ps"
  run_kolmo_making_fonts "$work/kolmo.log"
  status=$?
  if grep -q '^- ' "$work/kolmo.log"; then
    echo "render check: the second run asked for fonts again" >&2; exit 1
  fi
  cmp "$work/first.ps" "$work/out.ps" ||
    { echo "render check: the second run wrote another file" >&2; exit 1; }
fi
if [ -n "$fatal" ]; then
  cat "$work/kolmo.log"
  last=$(tail -n 1 "$work/kolmo.log")
  ending=$(tail -n 1 "$work/out.ps" 2>/dev/null)
  if [ $status -eq 1 ] && [ "${last%": $fatal"}" != "$last" ] && [ "$ending" = "%%EOF" ]; then
    echo "kolmo stopped as expected: $fatal"
    exit 0
  fi
  echo "render check: expected exit code 1, the last message \"$fatal\" and a complete output;" \
       "got exit code $status, \"$last\", output ending \"$ending\"" >&2
  exit 1
fi
if [ $status -ne 0 ]; then
  cat "$work/kolmo.log" >&2
  cannot "kolmo exited with $status"
fi
[ -s "$work/kolmo.log" ] && sed 's/^/kolmo: /' "$work/kolmo.log"
missing_message=0
printf '%s' "$messages" > "$work/expected_messages"
while IFS= read -r m; do
  # the line itself, after the program's name and ": ", or the start of
  # a message (which goes on to say where kolmo looked)
  if ! awk -v m="$m" '$0 == m || substr($0, length($0) - length(m) - 1) == ": " m || index($0, ": " m) > 0 { found = 1 }
       END { exit !found }' "$work/kolmo.log"; then
    echo "kolmo did not write the message: $m"
    missing_message=1
  fi
done < "$work/expected_messages"

ps=$work/out.ps
if [ -n "$plant" ]; then
  "$bin/kolmo-plant" "$plant" "$ps" "$work/planted.ps" || cannot "could not plant the $plant fault"
  ps=$work/planted.ps
fi

# Coloured text and rules are printed black (BlackText, BlackVector): the
# check is about where marks land, and the reference draws every mark black.
# shellcheck disable=SC2086
gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=pbmraw -dBlackText -dBlackVector -r"${hres}x${vres}" \
   $gs_paper -sOutputFile="$work/gs/page%d.pbm" "$ps" \
   > "$work/gs.log" 2>&1
status=$?
if [ $status -ne 0 ] || grep -q 'Error' "$work/gs.log"; then
  cat "$work/gs.log" >&2
  cannot "Ghostscript failed on $ps"
fi

# shellcheck disable=SC2086
"$bin/kolmo-reference" -D "$hres" -X "$hres" -Y "$vres" $ref_args $ref_resort $ref_paper \
  $ref_dumps --tfm "$fonts/tfm" -o "$work/ref/page%d.pbm" --chars "$work/chars.txt" "$dvi" \
  || cannot "the reference failed"
sections_bad=0
if [ -n "$sections" ]; then
  "$bin/kolmo-sectioncheck" "$ps" "$work/chars.txt" --expect-sections "$sections"
  status=$?
  [ $status -eq 2 ] && cannot "cannot check the sections"
  [ $status -ne 0 ] && sections_bad=1
fi

gs_pages=$(ls "$work/gs" | wc -l)
ref_pages=$(ls "$work/ref" | wc -l)
echo "Ghostscript printed $gs_pages pages, the reference drew $ref_pages"
pages=$gs_pages
[ "$ref_pages" -gt "$pages" ] && pages=$ref_pages
[ "$pages" -gt 0 ] || cannot "no pages at all"

bad=0
n=1
while [ $n -le "$pages" ]; do
  g=$work/gs/page$n.pbm r=$work/ref/page$n.pbm
  if [ ! -f "$g" ]; then
    echo "page $n: Ghostscript printed no such page"; bad=1
  elif [ ! -f "$r" ]; then
    echo "page $n: the reference has no such page"; bad=1
  else
    result=$("$bin/kolmo-pbmdiff" --diff "$work/diff$n.ppm" "$g" "$r")
    status=$?
    [ $status -eq 2 ] && cannot "cannot compare page $n"
    if [ $status -eq 0 ]; then
      echo "page $n: identical"
      rm -f "$g" "$r"  # only differing pages are kept for a look
    else
      echo "page $n: $result (diff image $work/diff$n.ppm: red only Ghostscript, blue only reference)"
      bad=1
    fi
  fi
  n=$((n + 1))
done
echo "$pages pages: $([ $bad -eq 0 ] && echo all identical || echo differences found)"
[ $sections_bad -eq 1 ] && echo "sections: not as expected (see the section lines above)"
[ $missing_message -eq 1 ] || [ $sections_bad -eq 1 ] && bad=1

if [ $expect_difference -eq 1 ]; then
  [ $bad -eq 1 ] && exit 0
  echo "render check: the planted fault was not seen" >&2
  exit 1
fi
exit $bad
