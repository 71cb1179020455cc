#!/bin/sh
# lintian_test.sh SOURCE DIR
#
# The Debian package that build.sh made, judged by lintian --pedantic as
# Debian judges its own: no error and no warning, and none of the hardening
# notes (stack protector, PIE, RELRO, bind-now, fortified calls) that lintian
# gives only as information. The changelog it installs opens with the
# package's own version, as a Debian changelog must.
set -eu
src=$1
dir=$2
fail() { echo "FAIL: $*"; exit 1; }

set -- "$dir"/tree/build/trevask_*.deb
[ $# = 1 ] && [ -f "$1" ] || fail "not one .deb in $dir/tree/build: $*"
deb=$1

# lintian warns on standard error when run as root; its findings go to
# standard output, one a line, each starting with its level.
set +e
lintian --pedantic --display-info "$deb" > "$dir/lintian.out" 2> "$dir/lintian.err"
code=$?
set -e
cat "$dir/lintian.out"
if grep -qE '^(E|W): ' "$dir/lintian.out"; then
  fail "lintian reports errors or warnings"
fi
if grep -qE '^I: [^ ]+ hardening-' "$dir/lintian.out"; then
  fail "the program is built without a hardening flag"
fi
[ $code = 0 ] || { cat "$dir/lintian.err"; fail "lintian ended with $code"; }

version=$(dpkg-deb -f "$deb" Version)
root=$dir/lintian-root
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
gzip -dc "$root/usr/share/doc/trevask/changelog.gz" > "$dir/changelog"
logged=$(dpkg-parsechangelog -l "$dir/changelog" -S Version)
[ "$logged" = "$version" ] ||
  fail "the changelog's latest entry is $logged, the package is $version"
# The package's licence is the project's: the same holder and the same text
# (in the copyright file, indented, with "." for an empty line).
copyright=$root/usr/share/doc/trevask/copyright
holder=$(sed -n 's/^Copyright (c) //p' "$src/LICENSE")
[ -n "$holder" ] && grep -qx "Copyright: $holder" "$copyright" ||
  fail "the copyright file does not name LICENSE's holder '$holder'"
sed -n '/^Permission/,$p' "$src/LICENSE" > "$dir/licence"
sed -n '/^ Permission/,$p' "$copyright" | sed -e 's/^ //' -e 's/^\.$//' > "$dir/copyright-licence"
[ -s "$dir/licence" ] && cmp -s "$dir/licence" "$dir/copyright-licence" ||
  fail "the copyright file's licence text is not LICENSE's"
echo "lintian --pedantic: no error, no warning, no hardening note; changelog at $version"
