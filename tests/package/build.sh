#!/bin/sh
# build.sh SOURCE DIR [LAUNCHER]
#
# Builds Trevask apart, as a sysop would on a machine without googletest:
# configured with no build type and googletest out of reach, built, installed
# under DIR/x with `cmake --install`, and packed as a .deb by CPack. The tests
# beside this script check what came out. LAUNCHER (ccache, say) speeds up
# the compiles when the calling build uses one.
set -eu
src=$1
dir=$2
launcher=${3:-}

rm -rf "$dir"
mkdir -p "$dir"
build=$dir/build
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  ${launcher:+"-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher"} > "$dir/configure.log"

# No build type given: Release. No googletest: no tests, and no failure.
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" ||
  { echo "the default build type is not Release"; exit 1; }
grep -qx 'BUILD_TESTING:BOOL=OFF' "$build/CMakeCache.txt" ||
  { echo "tests are asked for without googletest"; exit 1; }

cmake --build "$build" > "$dir/build.log" || { cat "$dir/build.log"; exit 1; }
cmake --install "$build" --prefix "$dir/x" > "$dir/install.log"
(cd "$build" && cpack -G DEB > "$dir/cpack.log") || { cat "$dir/cpack.log"; exit 1; }
