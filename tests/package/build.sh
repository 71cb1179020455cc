#!/bin/sh
# build.sh SOURCE DIR [LAUNCHER]
#
# Builds, installs and packs Trevask with the README's own commands, as a
# sysop would: the "Installing" block and the Debian package block, taken
# from README.md and run line by line as written in a copy of the source tree
# (DIR/tree). The install to /usr/local runs with DESTDIR=DIR/root in the
# environment, so it lands under that scratch root, and `trevask --version`
# runs with that root's bin/ first on PATH. googletest stays within reach
# (the tests run where it is installed): the README's build must leave the
# tests out all the same. The build is also installed under DIR/x with
# `--prefix`, for the install test.
# The tests beside this script check what came out. LAUNCHER (ccache, say)
# speeds up the compiles when the calling build uses one.
set -eu
src=$1
dir=$2
launcher=${3:-}
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/readme_commands.sh"

fresh_tree "$src" "$dir"
tree=$dir/tree
root=$dir/root

# Runs each line of the README block NAME in the tree, as written, with the
# environment given; each line's output goes to DIR/NAME.log, the last line's
# standard output alone to DIR/NAME.out.
run_block() {
  name=$1
  shift
  fenced_block "$tree/README.md" "$name" > "$dir/$name.sh"
  [ -s "$dir/$name.sh" ] || fail "no block $name in README.md"
  : > "$dir/$name.log"
  while IFS= read -r line; do
    echo "\$ $line" >> "$dir/$name.log"
    (cd "$tree" && env -u CMAKE_BUILD_TYPE "$@" sh -c "$line") < /dev/null > "$dir/$name.out" \
      2>> "$dir/$name.log" || { cat "$dir/$name.out" "$dir/$name.log"; fail "README line failed: $line"; }
    cat "$dir/$name.out" >> "$dir/$name.log"
  done < "$dir/$name.sh"
}

run_block readme-install ${launcher:+"CMAKE_CXX_COMPILER_LAUNCHER=$launcher"} DESTDIR="$root" \
  PATH="$root/usr/local/bin:$PATH"
build=$tree/build

# No build type given: Release. The tests left out, googletest or not.
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" ||
  fail "the default build type is not Release"
grep -qx 'BUILD_TESTING:BOOL=OFF' "$build/CMakeCache.txt" ||
  fail "the README's build asks for the tests"

# Every file the install names for /usr/local went to the scratch root.
[ -s "$build/install_manifest.txt" ] || fail "the install wrote no manifest"
if grep -v '^/usr/local/' "$build/install_manifest.txt"; then
  fail "files installed outside /usr/local"
fi
while IFS= read -r file; do
  [ -f "$root$file" ] || fail "$file is not under $root"
done < "$build/install_manifest.txt"
grep -qx /usr/local/bin/trevask "$build/install_manifest.txt" || fail "trevask is not installed"
# The README's last line answered from the scratch root.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ "$(cat "$dir/readme-install.out")" = "Trevask $version" ] ||
  fail "trevask --version printed '$(cat "$dir/readme-install.out")', not 'Trevask $version'"

run_block readme-deb ${launcher:+"CMAKE_CXX_COMPILER_LAUNCHER=$launcher"}

cmake --install "$build" --prefix "$dir/x" > "$dir/install.log"
echo "README install and package commands ran as written; trevask $version from $root/usr/local"
