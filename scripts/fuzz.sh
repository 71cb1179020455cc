#!/bin/sh
# Builds the libFuzzer harnesses with clang and runs each for a bounded time
# (FUZZ_SECONDS, default 30) from the seed corpora in fuzz/corpus, two at a
# time. Fails on a crash, a hang (an input that runs over 10 s), a memory
# blow-up or a sanitizer report; prints the executions each one reached.
set -eu
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}
build=build-fuzz
CXX=${FUZZ_CXX:-clang++-14} cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTREVASK_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build "$build"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
run_one() {
  name=$1
  # New inputs go to a scratch directory: the seeds in the repository stay.
  mkdir -p "$scratch/$name"
  if "$build/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$scratch/$name-" "$scratch/$name" \
      "fuzz/corpus/$name" >"$scratch/$name.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$name.log")
    echo "fuzz $name: ${runs:-?} executions in ${seconds}s, no failure"
  else
    echo "fuzz $name FAILED:" >&2
    tail -n 60 "$scratch/$name.log" >&2
    for artifact in "$scratch/$name"-*; do
      [ -e "$artifact" ] && echo "input: $(od -An -c "$artifact" | head -n 5)" >&2
    done
    return 1
  fi
}
status=0
run_one config & a=$!
run_one list & b=$!
wait $a || status=1
wait $b || status=1
run_one detect & a=$!
run_one capture & b=$!
wait $a || status=1
wait $b || status=1
exit $status
