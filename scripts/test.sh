#!/bin/sh
# Installs what the tests need, builds Trevask with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors) and runs every test, then
# runs each libFuzzer harness for a bounded time (scripts/fuzz.sh).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build-test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTREVASK_SANITIZE=ON -DBUILD_TESTING=ON \
  -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$build"
# faketime preloads its library ahead of the sanitizer runtime; that is fine.
ASAN_OPTIONS=verify_asan_link_order=0 \
  ctest --test-dir "$build" --output-on-failure -j2 --timeout 300
scripts/fuzz.sh
