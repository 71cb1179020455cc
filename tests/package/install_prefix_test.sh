#!/bin/sh
# install_prefix_test.sh DIR
#
# What `cmake --install build --prefix DIR/x` put in place (build.sh made it):
# the program answers --version and --help from there, the adapters and the
# example configuration and the BBS guides sit beside it, and each program
# has its manual page.
set -eu
dir=$1
x=$dir/x
fail() { echo "FAIL: $*"; exit 1; }

[ ! -e "$dir/tree/build/e2e_tests" ] || fail "the README's build made the test programs"

version=$("$x/bin/trevask" --version) || fail "--version exited with $?"
[ "$version" = "Trevask 1.32" ] || fail "--version printed '$version'"
"$x/bin/trevask" --help | grep -q -- '-C  complete path and filename of the configuration file' ||
  fail "--help shows no syntax"
set +e
"$x/bin/trevask" -x > /dev/null
code=$?
set -e
[ $code = 99 ] || fail "a lone unknown argument ended with $code, not 99"

for program in trevask-sz trevask-lzh-add trevask-check-share; do
  [ -x "$x/bin/$program" ] || fail "$program is not installed as a program"
  title=$(echo "$program" | tr a-z A-Z | sed 's/-/\\\\-/g')
  gzip -dc "$x/share/man/man1/$program.1.gz" | grep -q "^\\.TH $title 1 " ||
    fail "no $program(1)"
done
for file in trevask.cfg archivers.cfg; do
  [ -s "$x/share/doc/trevask/examples/$file" ] || fail "no example $file"
done
for guide in synchronet enigma wwiv mystic dos-emulator sharing; do
  [ -s "$x/share/doc/trevask/guides/$guide.md" ] || fail "no guide $guide.md"
done
gzip -dc "$x/share/man/man1/trevask.1.gz" | grep -q '^\.TH TREVASK 1 ' || fail "no trevask(1)"
# The manual page's own version example, as written, with x/bin first on PATH.
example=$(gzip -dc "$x/share/man/man1/trevask.1.gz" |
  awk '/^\.\\" example: version$/ { on = 1; next }
       on && /^\.EX$/ { next }
       on && /^\.EE$/ { exit }
       on { print }' | sed -e 's/\\-/-/g')
[ -n "$example" ] || fail "no version example in the manual page"
shown=$(PATH=$x/bin:$PATH sh -c "$example") || fail "the manual page's '$example' failed"
[ "$shown" = "$version" ] || fail "the manual page's '$example' printed '$shown'"
echo "installed under $x: trevask $version, adapters, examples, guides, manual pages"
