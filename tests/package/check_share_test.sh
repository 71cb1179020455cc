#!/bin/sh
# check_share_test.sh SOURCE
#
# examples/trevask-check-share, run with the sharing guide's own two command
# lines on a local directory in place of /srv/bbs/TEMP (two machines sharing
# one over NFS cannot be had here):
# while `hold` holds, `probe` reports OK; on a lock file that exists but
# whose flock nobody holds, which is what a machine sees when flocks do not
# cross the share, `probe` fails and says why.
set -eu
src=$1
fail() { echo "FAIL: $*"; exit 1; }

dir=$(mktemp -d)
# The command after "<!-- test: NAME -->" in docs/sharing.md, on $dir.
guide_command() {
  awk -v mark="<!-- test: $1 -->" '$0 == mark { on = 1; next }
    on && /^```/ { if (seen) exit; seen = 1; next }
    on && seen { print }' "$src/docs/sharing.md" | sed "s|/srv/bbs/TEMP|$dir|g"
}
hold=$(guide_command sharing-hold)
probe=$(guide_command sharing-probe)
[ -n "$hold" ] && [ -n "$probe" ] || fail "no hold and probe commands in docs/sharing.md"
PATH=$src/examples:$PATH
export PATH
trap 'kill $holder 2> /dev/null || true; rm -rf "$dir"' EXIT
holder=
sh -c "$hold" > "$dir/hold.out" 2>&1 &
holder=$!
for _ in $(seq 1 50); do
  grep -q holding "$dir/hold.out" 2> /dev/null && break
  sleep 0.1
done
out=$(sh -c "$probe" 2>&1) || fail "probe failed while the lock is held: $out"
case $out in OK:*) ;; *) fail "probe said: $out" ;; esac
kill $holder
wait $holder 2> /dev/null || true

# The lock file is there for all, its flock is not.
rm -f "$dir/trevask-check.lock"
: > "$dir/trevask-check.lock"
set +e
out=$(sh -c "$probe" 2>&1)
code=$?
set -e
[ $code = 1 ] || fail "probe ended with $code on an flock nobody holds: $out"
case $out in *"flock held on"*"is not seen here"*) ;; *) fail "probe said: $out" ;; esac

# Nothing held anywhere: probe says to start hold first.
rm -f "$dir/trevask-check.lock"
if out=$(sh -c "$probe" 2>&1); then fail "probe passed with no holder: $out"; fi
echo "trevask-check-share: OK while held, FAIL when the flock is not seen"
