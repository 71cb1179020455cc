#!/bin/sh
# Installs what the tests need, builds Trevask with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors) and runs every test, then
# runs each libFuzzer harness for a bounded time (scripts/fuzz.sh).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build-test
# Three tests build Trevask again for Release from copies of this tree (the
# README's install, its demonstration and its speed table). Through ccache,
# with paths taken relative to this tree, only the first of them compiles.
export CCACHE_BASEDIR="$PWD"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTREVASK_SANITIZE=ON -DBUILD_TESTING=ON \
  -DCMAKE_CXX_FLAGS=-Werror -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$build"
# faketime preloads its library ahead of the sanitizer runtime; that is fine.
ASAN_OPTIONS=verify_asan_link_order=0 \
  ctest --test-dir "$build" --output-on-failure -j2 --timeout 300
scripts/fuzz.sh
