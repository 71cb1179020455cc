#!/bin/sh
# deb_download_test.sh SOURCE DIR
#
# The Debian package that build.sh made: its fields, then unpacked into a
# scratch root (dpkg -x) and used from there for a whole download as the
# manual page's example runs it: the installed example configuration, the
# installed trevask and trevask-sz, real archivers, and sz to rz over a
# pseudo-terminal pair standing in for the serial line COM2.
set -eu
src=$1
dir=$2
fail() { echo "FAIL: $*"; exit 1; }

set -- "$dir"/tree/build/trevask_*.deb
[ $# = 1 ] && [ -f "$1" ] || fail "not one .deb in $dir/tree/build: $*"
deb=$1

depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
version=$(dpkg-deb -f "$deb" Version)
echo "Depends: $depends"
echo "Recommends: $recommends"
# What the program is linked against, found by dpkg-shlibdeps.
for package in libc6 libstdc++6 libgcc-s1; do
  case ", $depends" in *", $package "*|*", $package,"*|*", $package") ;; *) fail "Depends lacks $package" ;; esac
done
for package in lrzsz zip unzip arj jlha-utils arc; do
  case ", $recommends," in *", $package,"*) ;; *) fail "Recommends lacks $package" ;; esac
done

root=$dir/root
rm -rf "$root"
dpkg -x "$deb" "$root"
bin=$root/usr/bin
[ "$("$bin/trevask" --version)" = "Trevask $version" ] ||
  fail "the package's version $version is not the program's"

# The BBS of the manual page's example, under $t: /srv/bbs with node 2's
# directory, and a CD-ROM at /media/cdrom0 holding a ZIP archive.
t=$(mktemp -d /tmp/trevask-deb.XXXXXX)
trap 'rm -rf "$t"' EXIT
bbs=$t/srv/bbs
cdrom=$t/media/cdrom0
mkdir -p "$bbs/node2" "$cdrom/FILES" "$t/make" "$t/line" "$t/received"
printf 'Downloaded from THE PACKAGE BBS\r\n' > "$bbs/BBSAD.TXT"
printf 'THE PACKAGE BBS - 2 nodes\r\n' > "$bbs/COMMENT.TXT"
printf 'Read me.\r\n' > "$t/make/README.TXT"
(cd "$t/make" && zip -q -j "$cdrom/FILES/GAMES.ZIP" README.TXT)
sed "s|/srv/bbs/|$bbs/|g" "$root/usr/share/doc/trevask/examples/trevask.cfg" > "$bbs/TREVASK.CFG"
printf '%s\n' "$cdrom/FILES/GAMES.ZIP" > "$bbs/node2/dllist.txt"

# The example, word for word from the installed manual page, with the
# places moved under $t.
command=$(gzip -dc "$root/usr/share/man/man1/trevask.1.gz" |
  awk '/^\.\\" example: download$/ { on = 1; next }
       on && /^\.EX$/ { next }
       on && /^\.EE$/ { exit }
       on { print }' |
  sed -e 's/\\-/-/g' -e 's/\\e/\\/g' -e "s/\\\\(aq/'/g" \
    -e "s|/srv/bbs|$bbs|g" -e "s|/media/cdrom0|$cdrom|g")
[ -n "$command" ] || fail "no download example in the manual page"
echo "running: $command"

socat pty,raw,echo=0,link="$t/line/com2" pty,raw,echo=0,link="$t/line/caller" \
  2> "$t/socat.log" &
socat_pid=$!
trap 'kill $socat_pid 2> /dev/null || true; rm -rf "$t"' EXIT
for _ in $(seq 1 50); do
  [ -e "$t/line/com2" ] && [ -e "$t/line/caller" ] && break
  sleep 0.1
done
(cd "$t/received" && exec timeout 60 rz -y 0<>"$t/line/caller" 1>&0 2> "$t/rz.log") &
rz_pid=$!

set +e
PATH=$bin:$PATH TREVASK_COM2=$t/line/com2 sh -c "$command" < /dev/null > "$t/trevask.out" 2>&1
code=$?
set -e
# sz has every file acknowledged before it ends; its last sign-off can get
# lost on a pseudo-terminal, so the line is hung up if rz still waits.
for _ in $(seq 1 20); do
  kill -0 $rz_pid 2> /dev/null || break
  sleep 0.1
done
kill $socat_pid 2> /dev/null || true
wait $rz_pid || true

[ $code = 0 ] || { cat "$t/trevask.out" "$t/rz.log"; fail "trevask ended with $code"; }
[ -f "$t/received/GAMES.ZIP" ] || { cat "$t/rz.log"; fail "GAMES.ZIP did not arrive"; }
unzip -p "$t/received/GAMES.ZIP" BBSAD.TXT | grep -q 'THE PACKAGE BBS' ||
  fail "the advertisement is not in the archive received"
unzip -z "$t/received/GAMES.ZIP" | grep -q 'THE PACKAGE BBS - 2 nodes' ||
  fail "the comment is not set"
[ ! -e "$bbs/TEMP/WORK2" ] || fail "the work area was left behind"
echo "the package's trevask sent GAMES.ZIP with the advertisement and the comment"
