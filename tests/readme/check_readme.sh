#!/bin/sh
# Runs the commands of README.md as a user would, in a scratch directory:
# the install command of "Building and installing" (into a scratch prefix,
# from the build tree the tests run in; configuring and building it is what
# the test run itself did), every command of "Using it" on a corpus
# document, and the kolmo.ini and commands of "Configuring it" on the
# corpus's Latin Modern and TeX Gyre documents. kolmo finds its fonts with
# no configuration, in a ~/texmf tree of the test fonts (tests/trees).
#
# check_readme.sh --readme FILE --build DIR --home-tree DIR --corpus DIR --work DIR
set -u
readme= build= home_tree= corpus= work=
while [ $# -gt 0 ]; do
  case $1 in
    --readme) readme=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --home-tree) home_tree=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "check_readme.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
rm -rf "$work" && mkdir -p "$work/home" "$work/prefix" || exit 2
ln -s "$home_tree" "$work/home/texmf"
bad=0
fail() {
  echo "README: $*"
  bad=1
}

# The code blocks of one section: "LANG<TAB>line" for each line in a block.
blocks() {
  awk -v section="$1" '
    /^## / { inside = ($0 == "## " section); next }
    inside && /^```/ { if (open) { open = 0; n++ } else { open = 1; lang = substr($0, 4) } next }
    inside && open { print n "\t" lang "\t" $0 }' "$readme"
}

# Runs one command line of the README (the shell drops its comment) in a
# directory.
run_line() {
  dir=$1 command=$2
  [ -n "$command" ] || return 0
  (cd "$dir" && env -u PRINTER -u TEXPACKED -u PKFONTS -u VFFONTS -u TEXINPUTS -u TEXPKS \
     -u TEXFONTS -u TEXCONFIG -u KOLMOHEADERS -u TEXPICTS -u XDG_CACHE_HOME \
     HOME="$work/home" PATH="$work/prefix/bin:$PATH" SOURCE_DATE_EPOCH=0 \
     sh -c "$command" < /dev/null > "$dir/out.txt" 2> "$dir/err.txt")
  status=$?
  printf '$ %s  (exit %s)\n' "$command" "$status"
  [ $status -eq 0 ] || { fail "\"$command\" exited with $status: $(cat "$dir/err.txt")"; return; }
  # messages other than the banner, progress and the usage text are faults
  if grep -q "^kolmo: " "$dir/err.txt"; then
    fail "\"$command\" said: $(grep "^kolmo: " "$dir/err.txt")"
  fi
}

# Building and installing: the install line, into the scratch prefix.
install_lines=$(blocks "Building and installing" | cut -f3- | grep '^cmake --install ')
[ -n "$install_lines" ] || fail "no install command"
printf '%s\n' "$install_lines" | while IFS= read -r line; do
  line=$(printf '%s\n' "$line" | sed "s| build | $build |; s|--prefix [^ ]*|--prefix $work/prefix|")
  run_line "$work" "$line" > /dev/null
done
[ -x "$work/prefix/bin/kolmo" ] || fail "the install made no bin/kolmo"
for page in kolmo.1 kolmo-mkpk.1; do
  find "$work/prefix" -name "$page" | grep -q . || fail "the install made no manual page $page"
done

# Using it: on the corpus's long document, as paper.dvi.
mkdir -p "$work/using"
cp "$corpus/long.dvi" "$work/using/paper.dvi"
cp "$corpus/eqn.dvi" "$work/using/fig.dvi"  # a one-page document for -E
lines=$(blocks "Using it" | cut -f3-)
[ -n "$lines" ] || fail "no commands under Using it"
printf '%s\n' "$lines" | while IFS= read -r line; do
  rm -f "$work/using/paper.ps"
  run_line "$work/using" "$line"
  case $line in
    *"-o "* | *"-f"*) ;;
    "kolmo paper"* | "kolmo -"*" paper"*)
      tail -n 1 "$work/using/paper.ps" 2>/dev/null | grep -q '^%%EOF$' || fail "\"$line\" wrote no complete paper.ps" ;;
  esac
done > "$work/using.log"
cat "$work/using.log"
grep -q "^README: " "$work/using.log" && bad=1
tail -n 1 "$work/using/out.ps" | grep -q '^%%EOF$' || fail "no complete out.ps"
tail -n 1 "$work/using/p.ps" | grep -q '^%%EOF$' || fail "no complete p.ps from the filter"
head -n 1 "$work/using/fig.eps" | grep -q 'EPSF' || fail "fig.eps is no EPSF file"

# Configuring it: the first block without a language is the kolmo.ini,
# the sh blocks after it are run on documents in Latin Modern and TeX Gyre.
blocks "Configuring it" | awk -F'\t' '$2 == "" { print $1 }' | sort -u > "$work/plain_blocks"
ini_block=$(sed -n 2p "$work/plain_blocks")  # the first plain block is the map line example
[ -n "$ini_block" ] || fail "no kolmo.ini block"
blocks "Configuring it" | awk -F'\t' -v b="$ini_block" '$1 == b' | cut -f3- > "$work/home/kolmo.ini"
echo "kolmo.ini:"
cat "$work/home/kolmo.ini"
for doc in lmodern texgyre; do
  mkdir -p "$work/config-$doc"
  cp "$corpus/$doc.dvi" "$work/config-$doc/paper.dvi"
  blocks "Configuring it" | awk -F'\t' '$2 == "sh"' | cut -f3- > "$work/config_lines"
  while IFS= read -r line; do
    run_line "$work/config-$doc" "$line"
  done < "$work/config_lines" > "$work/config-$doc.log"
  cat "$work/config-$doc.log"
  grep -q "^README: " "$work/config-$doc.log" && bad=1
  ps=$work/config-$doc/paper.ps
  case $doc in
    lmodern) font=LMRoman10-Regular ;;
    texgyre) font=TeXGyrePagella-Regular ;;
  esac
  grep -q "^/FontName /$font def" "$ps" || fail "$font was not printed resident in $doc"
done
[ $bad -eq 0 ] && echo "every command of the README ran"
exit $bad
