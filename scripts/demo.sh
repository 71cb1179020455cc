#!/bin/sh
# The main job, demonstrated: one caller on node 2 downloads files from a
# CD-ROM. Installs what is needed, builds, lays out a sandbox BBS in
# ./demo-sandbox (made afresh on every run), runs Trevask on it so that its
# windows can be watched, and sends the processed files with lrzsz's sz over
# a pseudo-terminal pair (socat) to rz, which plays the caller. Finally it
# shows what the caller received.
#
# Without a terminal (CI) Trevask runs headless and the rest is the same.
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build --target trevask

sandbox=$repo/demo-sandbox
bbs=$sandbox/bbs        # drive D: the BBS's own tree
node=$bbs/node2         # node 2's directory; Trevask starts here
cdrom=$sandbox/cdrom    # drive E: the CD-ROM
received=$sandbox/received
line=$sandbox/line
rm -rf "$sandbox"
mkdir -p "$bbs/files" "$node" "$cdrom/FILES" "$received" "$line" "$sandbox/bin" \
  "$sandbox/make"

if [ -t 1 ]; then watching=1; else watching=0; fi
say() { printf '\n=== %s\n' "$*"; }

say "Laying out the sandbox in $sandbox"

# The CD-ROM's files, made on the spot with the real archivers.
make=$sandbox/make
printf 'DEMO utilities, version 2.1\r\nRun DEMO.EXE to start.\r\n' > "$make/README.TXT"
printf 'A program of some size.\r\n%.0s' $(seq 1 400) > "$make/PROGRAM.DOC"
printf 'Sound samples, catalogued.\r\n%.0s' $(seq 1 300) > "$make/SAMPLES.TXT"
printf 'Tools for the sysop.\r\n%.0s' $(seq 1 300) > "$make/TOOLS.DOC"
(cd "$make" && zip -q -j "$cdrom/FILES/DEMO.ZIP" README.TXT PROGRAM.DOC)
(cd "$make" && arj a -e -y "$cdrom/FILES/TOOLS.ARJ" TOOLS.DOC > /dev/null)
(cd "$make" && jlha a "$cdrom/FILES/SAMPLES.LZH" SAMPLES.TXT > /dev/null 2>&1)
# A GIF picture of one black dot, byte by byte: header, screen of 1 by 1
# with a colour table of two, the image with its LZW data, the trailer.
printf 'GIF89a\001\000\001\000\200\000\000\000\000\000\377\377\377' > "$cdrom/FILES/LOGO.GIF"
printf ',\000\000\000\000\001\000\001\000\000\002\002D\001\000;' >> "$cdrom/FILES/LOGO.GIF"
printf 'Files on this disc are shareware.\r\n' > "$cdrom/FILES/FILES.BBS"
# A file on a drive that is not processed: the BBS's own bulletin.
printf 'Bulletin: the BBS is open all night.\r\n' > "$bbs/files/BULLETIN.TXT"

# What the sysop keeps in the BBS directory: the advertisement, the comment
# and the configuration (the example one, with the sandbox's places).
printf 'This file was downloaded from THE DEMO BBS, +1 555 0100, 24 hours.\r\n' \
  > "$bbs/BBSAD.TXT"
printf 'Downloaded from THE DEMO BBS - 2 nodes, 3 CD-ROMs on line\r\n' > "$bbs/COMMENT.TXT"
# Commands in the configuration are split at blanks, so they name the
# helpers by name (found through PATH) and the comment file by a path
# relative to the node's directory.
# The transfer goes through demo-sz (below), in front of the example adapter.
sed -e 's|^PROT_SEND trevask-sz|PROT_SEND demo-sz|' \
  -e 's|/srv/bbs/|../|g' examples/trevask.cfg > "$bbs/TREVASK.CFG"
ln -s "$repo/examples/trevask-sz" "$repo/examples/trevask-lzh-add" "$sandbox/bin/"
# demo-sz notes sz's exit code, to set beside Trevask's, and leaves the
# transfer window up a moment when someone is watching.
cat > "$sandbox/bin/demo-sz" <<'EOF'
#!/bin/sh
trevask-sz "$@"
code=$?
echo $code > "$DEMO_SZ_CODE"
sleep "$DEMO_PAUSE"
exit $code
EOF
chmod +x "$sandbox/bin/demo-sz"

# The caller's request, as the BBS writes it: host paths, one a line.
cat > "$node/DLLIST.TXT" <<EOF
$cdrom/FILES/TOOLS.ARJ
$cdrom/FILES/DEMO.ZIP
$cdrom/FILES/SAMPLES.LZH
$cdrom/FILES/LOGO.GIF
$cdrom/FILES/FILES.BBS
$bbs/files/BULLETIN.TXT
EOF
echo "The caller's request, node2/DLLIST.TXT:"
sed 's/^/    /' "$node/DLLIST.TXT"

say "Connecting the line: a pseudo-terminal pair, rz waiting at the caller's end"
socat pty,raw,echo=0,link="$line/node2" pty,raw,echo=0,link="$line/caller" \
  2> "$sandbox/socat.log" &
socat_pid=$!
trap 'kill $socat_pid 2> /dev/null || true' EXIT
for _ in $(seq 1 50); do
  [ -e "$line/node2" ] && [ -e "$line/caller" ] && break
  sleep 0.1
done
(cd "$received" && exec timeout 120 rz -y 0<>"$line/caller" 1>&0 \
  2> "$sandbox/rz.log") &
rz_pid=$!

say "Running Trevask for node 2 (protocol Z, Zmodem)"
[ $watching = 1 ] && sleep 2
set +e
(
  cd "$node" &&
    PATH="$sandbox/bin:$PATH" \
    TREVASK_DRIVE_D="$bbs" TREVASK_DRIVE_E="$cdrom" TREVASK_COM1="$line/node2" \
    DEMO_PAUSE=$((watching * 3)) DEMO_SZ_CODE="$sandbox/sz.code" \
    "$repo/build/trevask" '-CD:\TREVASK.CFG' -F@DLLIST.TXT -TZ -N2 \
    -P1 -S38400 -E14400 "-U$bbs/uploads"
)
code=$?
# sz has every file acknowledged before it ends. Its last "over and out"
# can get lost on a pseudo-terminal (sz flushes the line as it leaves), and
# rz then waits for it; hanging up, as the BBS does after a download, ends it.
for _ in $(seq 1 20); do
  kill -0 $rz_pid 2> /dev/null || break
  sleep 0.1
done
kill $socat_pid 2> /dev/null
wait $rz_pid
rz_code=$?
set -e
[ $watching = 1 ] && sleep 3

sz_code=$(cat "$sandbox/sz.code" 2> /dev/null || echo "none: it did not run")
say "Exit codes: Trevask $code, sz $sz_code (rz, the caller's end, $rz_code)"

say "What the caller received in $received"
ls -l "$received"
for file in "$received"/*; do
  name=$(basename "$file")
  original=$(find "$cdrom" "$bbs/files" -name "$name" | head -n 1)
  printf '\n--- %s: ' "$name"
  if cmp -s "$file" "$original"; then
    echo "unchanged: the same bytes as on its drive"
    continue
  fi
  echo "processed: changed from the original on its drive"
  case $name in
    *.ZIP)
      echo "zipinfo -1:"; zipinfo -1 "$file" | sed 's/^/    /'
      echo "unzip -z (the archive comment):"; unzip -z "$file" | sed 's/^/    /'
      ;;
    *.ARJ) echo "arj l:"; arj l "$file" | sed -n '3,$s/^/    /p' ;;
    *.LZH) echo "jlha l:"; jlha l "$file" | sed 's/^/    /' ;;
  esac
done

say "Left behind"
if [ -e "$bbs/TEMP/WORK2" ]; then echo "the work subdirectory TEMP/WORK2 is still there"
else echo "the work subdirectory TEMP/WORK2 is gone"; fi
if [ -e "$node/TREVASK.2" ]; then echo "the new download list TREVASK.2 is still there"
else echo "the new download list TREVASK.2 is gone"; fi
if [ -s "$bbs/TREVASK.LOG" ]; then echo "the log holds:"; cat "$bbs/TREVASK.LOG"
else echo "the log is empty: no errors"; fi
exit $code
