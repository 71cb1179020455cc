#!/bin/sh
# install_bbs.sh SNAPSHOT DIR
#
# (TREVASK_ENIGMA_SNAPSHOT in the environment, when set, names SNAPSHOT.)
# Installs the ENiGMA½ BBS snapshot (SNAPSHOT: the directory holding its
# tarballs and install.sh) into DIR/enigma-bbs once: a later run whose
# snapshot is the same finds DIR/enigma-bbs.stamp and keeps the install, as
# fetching its node modules and building its native ones takes minutes.
# Then, as a new sysop does, it has `oputil.js config new` write the first
# configuration (every question answered with its default), which the test
# copies and adapts for each run.
#
# The install belongs to the BBS's own user, as a sysop's would, so that
# ENiGMA½ can make its directories there: an id that no account has (Debian
# leaves 65000-65533 unassigned), so that the test adds no user to the
# machine and the BBS can write nothing of anyone else's. The test runs the
# BBS as the install's owner.
#
# A snapshot that is absent fails the run under CI (CI set), where it is
# always laid beside the source tree; elsewhere the test reports itself
# skipped (exit 77), as a developer's machine may not have it.
set -eu
snapshot=${TREVASK_ENIGMA_SNAPSHOT:-$1}
dir=$2
fail() { echo "FAIL: $*"; exit 1; }

if [ ! -f "$snapshot/install.sh" ]; then
  [ -z "${CI:-}" ] || fail "no ENiGMA½ snapshot at $snapshot"
  echo "SKIP: no ENiGMA½ snapshot at $snapshot (set TREVASK_ENIGMA_SNAPSHOT)"
  exit 77
fi
if [ "$(id -u)" != 0 ]; then
  [ -z "${CI:-}" ] || fail "the BBS's own user is set up as root; run as root"
  echo "SKIP: the BBS's own user is set up as root"
  exit 77
fi
for program in node npm python3 make g++ setpriv; do
  command -v "$program" > /dev/null || fail "$program is missing (scripts/install-deps.sh installs it)"
done

id=65123
bbs=$dir/enigma-bbs
stamp=$dir/enigma-bbs.stamp
want=$(cat "$snapshot"/*.tar.gz "$snapshot/install.sh" | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -f "$bbs/config/config.hjson" ] &&
  [ "$(stat -c %u "$bbs")" = "$id" ]; then
  echo "ENiGMA½ already installed in $bbs"
  exit 0
fi
rm -f "$stamp"
mkdir -p "$dir"
start=$(date +%s)
# A second try when the first fails: the modules come over the network.
sh "$snapshot/install.sh" "$bbs" "$id:$id" > "$dir/enigma-install.log" 2>&1 ||
  sh "$snapshot/install.sh" "$bbs" "$id:$id" >> "$dir/enigma-install.log" 2>&1 ||
  { tail -n 40 "$dir/enigma-install.log"; fail "the snapshot's install.sh failed twice"; }

# `config new` reads its answers from a terminal: python3 gives it one and
# presses Enter at every question ("Create a new configuration?" needs "y").
HOME=$bbs python3 - "$bbs" "$id" <<'PY' || fail "oputil.js config new failed"
import os, pty, select, sys, time
bbs, uid = sys.argv[1], sys.argv[2]
pid, fd = pty.fork()
if pid == 0:
    os.chdir(bbs)
    os.execvp("setpriv", ["setpriv", "--reuid=%s" % uid, "--regid=%s" % uid, "--clear-groups",
                          "node", "oputil.js", "config", "new"])
seen, deadline = b"", time.monotonic() + 120
answered = 0
while time.monotonic() < deadline:
    ready, _, _ = select.select([fd], [], [], 1.0)
    if not ready:
        # A quiet terminal waits for an answer: the first is "y", the rest
        # take the defaults.
        if seen:
            os.write(fd, b"y\r" if answered == 0 else b"\r")
            answered += 1
            seen = b""
        continue
    try:
        data = os.read(fd, 4096)
    except OSError:
        break
    if not data:
        break
    seen += data
    sys.stdout.buffer.write(data)
_, status = os.waitpid(pid, 0)
sys.exit(0 if os.waitstatus_to_exitcode(status) == 0 and
         os.path.exists(os.path.join(bbs, "config", "config.hjson")) else 1)
PY
echo "$want" > "$stamp"
echo "ENiGMA½ installed in $bbs in $(($(date +%s) - start)) s"
