#!/bin/sh
# readme_speed_test.sh SOURCE DIR [LAUNCHER] [full]
#
# The README's speed table commands (the "readme-speed" block, and with
# "full" also the "readme-speed-full" block), taken from README.md and run
# line by line as written in a copy of the source tree: the Release
# configure, the speed_bench build and its runs. Each run must end well and
# print the table it was asked for: the heading, one row for each group it
# names (every group when it names none), each row with our figure, the
# reference's, the ratio and the goal, and the count of goals not met. The
# figures themselves are not judged: this machine runs other tests meanwhile.
# The bench's files go under a TMPDIR far longer than any field of the DOS
# program held, as the README promises any TMPDIR works (its archiver
# commands name files there).
# LAUNCHER (ccache, say) speeds up the compiles when the calling build uses
# one.
set -eu
src=$1
dir=$2
launcher=${3:-}
blocks="readme-speed"
if [ "${4:-}" = full ]; then
  # Several minutes of 1 GiB copies and 2 GiB under TMPDIR: asked for only.
  if [ "${TREVASK_SLOW_TESTS:-}" != 1 ]; then
    echo "skipped: the full-size speed table runs with TREVASK_SLOW_TESTS=1"
    exit 77
  fi
  blocks="readme-speed readme-speed-full"
fi
fail() { echo "FAIL: $*"; exit 1; }
. "$(dirname "$0")/readme_commands.sh"

fresh_tree "$src" "$dir"
tree=$dir/tree
tmp=$dir/a-temporary-directory-with-a-rather-long-name-chosen-by-the-sysop/and-deeper
mkdir -p "$tmp"

# What a row of each group is called in the table.
row_of() {
  case $1 in
    copy) echo 'whole run staging one' ;;
    detection) echo 'detection per file' ;;
    archive) echo 'ZIP files with zip' ;;
    lists) echo 'peak memory of a whole run' ;;
    capture) echo "capture of a child's output" ;;
    nodes) echo 'nodes at once in one lock group' ;;
    start) echo "from start to the driver's start" ;;
    *) fail "unknown group $1" ;;
  esac
}

# The table a speed_bench line printed, against the groups it names.
check_table() {
  line=$1
  out=$2
  grep -q '^Trevask against references, medians of alternating runs' "$out" ||
    fail "'$line' printed no table heading"
  ! grep -q 'not a Release build' "$out" || fail "'$line' ran a build that is not Release"
  tail -n 1 "$out" | grep -Eq '^[0-9]+ goals? not met$' || fail "'$line' did not finish its table"
  groups=$(printf '%s\n' "${line%%#*}" | tr ' ' '\n' | grep -Ex 'copy|detection|archive|lists|capture|nodes|start' || true)
  expected=0
  for group in ${groups:-copy detection archive lists capture nodes start}; do
    grep -qF "$(row_of "$group")" "$out" || fail "'$line' printed no $group row"
    case $group in copy) expected=$((expected + 2)) ;; lists) expected=$((expected + 3)) ;;
      *) expected=$((expected + 1)) ;; esac
  done
  for group in copy detection archive lists capture nodes start; do
    case " $(echo $groups) " in *" $group "*) ;; *)
      [ -z "$groups" ] || ! grep -qF "$(row_of "$group")" "$out" ||
        fail "'$line' printed a $group row it was not asked for" ;;
    esac
  done
  rows=$(grep -c '^    ours .* | reference .* | ratio .* | goal ' "$out" || true)
  [ "$rows" -ge "$expected" ] || fail "'$line' printed $rows rows, fewer than $expected"
}

n=0
for block in $blocks; do
  fenced_block "$tree/README.md" "$block" > "$dir/$block.sh"
  [ -s "$dir/$block.sh" ] || fail "no block $block in README.md"
  while IFS= read -r line; do
    n=$((n + 1))
    start=$(date +%s)
    (cd "$tree" && env -u CMAKE_BUILD_TYPE TMPDIR="$tmp" \
      ${launcher:+"CMAKE_CXX_COMPILER_LAUNCHER=$launcher"} sh -c "$line") < /dev/null \
      > "$dir/line$n.out" 2>&1 || { tail -n 30 "$dir/line$n.out"; fail "README line failed: $line"; }
    echo "$(($(date +%s) - start)) s: $line"
    case $line in build-rel/speed_bench*) check_table "$line" "$dir/line$n.out" ;; esac
  done < "$dir/$block.sh"
done
echo "the README's speed table commands ran as written and printed their tables"
