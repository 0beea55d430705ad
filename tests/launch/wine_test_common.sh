# Sourced by the launcher's Wine scripts: a temporary folder removed on
# exit, the Wine settings of a quiet run, the failure count, and the two
# helpers every script uses.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all

winpath() { winepath -w "$1" 2>/dev/null; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }
