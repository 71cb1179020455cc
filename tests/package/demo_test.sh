#!/bin/sh
# demo_test.sh SOURCE DIR
#
# The README's first command, `scripts/demo.sh`, run as a new user runs it:
# on a copy of the source tree (so that its build/ and demo-sandbox/ stay out
# of the caller's tree), without a terminal (Trevask headless), to its end.
# Then what it claims is checked: both exit codes 0, every file at the
# caller's end, the archives carrying the advertisement and the comment,
# the untouched files byte for byte, nothing left behind and no error logged.
# When the calling build uses a compiler launcher (ccache), the demo's build
# uses it too, through CMake's CMAKE_CXX_COMPILER_LAUNCHER variable.
set -eu
src=$1
dir=$2
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/readme_commands.sh"

fresh_tree "$src" "$dir"
tree=$dir/tree

# The README's line, as written (the other line of its block, scripts/test.sh,
# is the suite itself: CI runs it).
line=$(fenced_block "$tree/README.md" readme-two-commands | grep '^scripts/demo.sh')
[ -n "$line" ] || fail "no scripts/demo.sh line in the README's two commands"
set +e
(cd "$tree" && sh -c "$line" < /dev/null > "$dir/demo.out" 2>&1)
code=$?
set -e
[ $code = 0 ] || { tail -n 40 "$dir/demo.out"; fail "scripts/demo.sh ended with $code"; }
grep -q '^=== Exit codes: Trevask 0, sz 0 ' "$dir/demo.out" ||
  { cat "$dir/demo.out"; fail "the demo does not report Trevask 0 and sz 0"; }

sandbox=$tree/demo-sandbox
received=$sandbox/received
for name in TOOLS.ARJ DEMO.ZIP SAMPLES.LZH LOGO.GIF FILES.BBS BULLETIN.TXT; do
  [ -s "$received/$name" ] || fail "$name did not reach the caller"
done
unzip -p "$received/DEMO.ZIP" BBSAD.TXT | grep -q 'THE DEMO BBS' ||
  fail "DEMO.ZIP carries no advertisement"
unzip -z "$received/DEMO.ZIP" | grep -q 'THE DEMO BBS - 2 nodes' || fail "DEMO.ZIP has no comment"
arj l "$received/TOOLS.ARJ" | grep -q BBSAD.TXT || fail "TOOLS.ARJ carries no advertisement"
jlha l "$received/SAMPLES.LZH" | grep -q BBSAD.TXT || fail "SAMPLES.LZH carries no advertisement"
cmp -s "$received/LOGO.GIF" "$sandbox/cdrom/FILES/LOGO.GIF" || fail "LOGO.GIF was changed"
cmp -s "$received/BULLETIN.TXT" "$sandbox/bbs/files/BULLETIN.TXT" ||
  fail "the file off the processing drives was changed"
grep -q 'the work subdirectory TEMP/WORK2 is gone' "$dir/demo.out" || fail "the work area was left"
grep -q 'the log is empty: no errors' "$dir/demo.out" || fail "the demo logged errors"
echo "scripts/demo.sh: Trevask and sz 0, six files received, archives processed"
