#!/bin/sh
# Checks one installed manual page: man(1) and groff render it without a
# single warning, and (with --options LETTERS, --words "WORD ...") every
# option letter and every named word has its entry.
#
# With --help PROGRAM, every option the page has an entry for is listed by
# PROGRAM --help (as the first word of one of its two columns).
#
# check_man.sh PAGE [--options LETTERS] [--config LETTERS] [--words "WORD ..."] [--help PROGRAM]
set -u
page=$1
shift
options= config= words= program=
while [ $# -gt 0 ]; do
  case $1 in
    --options) options=$2; shift 2 ;;
    --config) config=$2; shift 2 ;;
    --words) words=$2; shift 2 ;;
    --help) program=$2; shift 2 ;;
    *) echo "check_man.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -f "$page" ] || { echo "no page $page" >&2; exit 1; }
bad=0
warnings=$(groff -wall -mandoc -Tutf8 -z "$page" 2>&1)
[ -n "$warnings" ] && { echo "groff -wall: $warnings"; bad=1; }
if command -v man > /dev/null; then
  warnings=$(MANWIDTH=80 man --warnings=all -l "$page" 2>&1 > /dev/null)
  [ -n "$warnings" ] && { echo "man -l: $warnings"; bad=1; }
  text=$(MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
else
  text=$(groff -mandoc -Tascii "$page" | col -b)
fi
[ -n "$text" ] || { echo "the page renders empty"; bad=1; }
# Entries are the lines that begin a tagged paragraph: ".TP" and the line
# after it, in the section given, as tokens (font changes, quotes and
# commas taken out).
tags() {
  awk -v section="$1" '/^\.SH / { inside = index($0, section) > 0 } inside && tp { print; tp = 0 }
                       inside && /^\.TP/ { tp = 1 }' "$page" |
    sed 's/\\-/-/g; s/\\f[RPIB]//g; s/"//g; s/,/ /g; s/^\.[A-Z]* //'
}
option_tags=$(tags OPTIONS)
config_tags=$(tags CONFIGURATION)
letters() {
  echo "$1" | sed 's/./& /g'
}
for l in $(letters "$options"); do
  echo "$option_tags" | tr ' ' '\n' | grep -qx -- "-$l\*\{0,1\}\(=.*\)\{0,1\}" ||
    { echo "option -$l has no entry"; bad=1; }
done
for l in $(letters "$config"); do
  echo "$config_tags" | tr ' ' '\n' | grep -qxF -- "$l" || { echo "configuration letter $l has no entry"; bad=1; }
done
for w in $words; do
  echo "$text" | grep -q -- "$w" || { echo "\"$w\" is not on the page"; bad=1; }
done
if [ -n "$program" ]; then
  # The options of the help text: the word opening each column (at 1 and
  # 36), without its "*" or "=value"; the page's: the first word of each
  # entry, without its leading "-" ("--help" stays).
  listed=$("$program" --help | awk '{ print substr($0, 2); print substr($0, 37) }' |
           awk 'NF { print $1 }' | sed 's/[*=].*//')
  for o in $(echo "$option_tags" | awk '{ print $1 }' | sed 's/[*=].*//; s/^-\([^-]\)/\1/'); do
    echo "$listed" | grep -qxF -- "$o" || { echo "option $o is not in $program --help"; bad=1; }
  done
fi
[ $bad -eq 0 ] && echo "$page: no warnings, every entry there"
exit $bad
