# What the checks of the installed kolmo share, read with "." by each after
# it has set `check` to its name: the arguments --work DIR --dvi FILE, the
# report of a failure, a quiet run of the installed kolmo with no path
# variables, and Ghostscript's print of its output.
set -u
work= dvi=
while [ $# -gt 0 ]; do
  case $1 in
    --work) work=$2; shift 2 ;;
    --dvi) dvi=$2; shift 2 ;;
    *) echo "$check.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

fail() {
  echo "$check: $*" >&2
  exit 1
}

# run_kolmo DIR HOME NAME: kolmo -q NAME in DIR with only HOME and
# SOURCE_DATE_EPOCH set of what it reads; it must end well and say nothing.
run_kolmo() {
  (cd "$1" && env -u PRINTER -u TEXPACKED -u PKFONTS -u VFFONTS -u TEXINPUTS -u TEXPKS \
     -u TEXFONTS -u TEXCONFIG -u KOLMOHEADERS -u TEXPICTS -u XDG_CACHE_HOME \
     HOME="$2" SOURCE_DATE_EPOCH=0 "$work/prefix/bin/kolmo" -q "$3") > "$1/kolmo.log" 2>&1
  status=$?
  cat "$1/kolmo.log"
  [ $status -eq 0 ] || fail "kolmo exited with $status"
  if [ -s "$1/kolmo.log" ]; then fail "kolmo had something to say"; fi
}

# inked_pages PS: how many pages of PS Ghostscript prints with ink on them,
# once it has printed them all without an error.
inked_pages() {
  gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=bbox "$1" > "$1.gs.log" 2>&1 || fail "Ghostscript failed"
  grep -q "Error" "$1.gs.log" && fail "Ghostscript reported an error: $(cat "$1.gs.log")"
  grep -c "^%%HiResBoundingBox: [0-9]" "$1.gs.log" || :
}
