#!/usr/bin/env python3
"""A real ENiGMA½ BBS sends a batch through Trevask to a telnet caller.

enigma_download_test.py SOURCE INSTALL PACKAGE

SOURCE is the source tree (the guide docs/enigma.md is read from it),
INSTALL the directory install_bbs.sh installed ENiGMA½ into, PACKAGE the
directory in which tests/package/build.sh made the Debian package.

The package is unpacked into a scratch root, whose srv/, media/ and
usr/share/doc/ stand at /srv, /media and /usr/share/doc for the BBS and the
guide's commands (a mount namespace of their own), so that the guide's
places are used as written. The guide's setup commands run as root (the
guide's user `enigma` is played by the BBS's own user, an id with no
account, owner of the ENiGMA½ install), its protocol entry and
its lines against ENiGMA½'s built-in protocols are pasted into config.hjson,
and ENiGMA½ runs as that user with one file area on a CD-ROM directory that
only root may write. A telnet caller applies as a new user, tags a ZIP
archive and two plain files, downloads them as one batch with the guide's
entry and receives them with lrzsz's rz. Then: the files arrived byte for
byte (the archive's own members unchanged, the ad inserted, the comment
set), the caller saw Trevask's prompts, ENiGMA½ credited each file and the
user, Trevask's work area is empty, it logged nothing, and the CD-ROM is as
it was. With the guide's lines against the built-in protocols, its entry
must be the menu's only one.

Exit 77 (skipped) when the BBS cannot be brought up here and CI is not set.
"""

import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

# The helpers beside this script are read from the source tree, which the
# test leaves as it found it.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from enigma_bbs import Bbs  # noqa: E402
from enigma_session import Session  # noqa: E402
from telnet_caller import CallerError, TelnetCaller  # noqa: E402

GUIDE_USER = "enigma"  # the user the guide has ENiGMA½ run as


class Failure(Exception):
    pass


def skip_or_fail(message):
    if os.environ.get("CI"):
        raise Failure(message)
    print("SKIP: " + message)
    sys.exit(77)


def guide_block(text, name):
    """The fenced block after "<!-- test: NAME -->", without its fences."""
    lines, on, inside = [], False, False
    for line in text.splitlines():
        if line == "<!-- test: %s -->" % name:
            on = True
        elif on and line.startswith("```"):
            if inside:
                return "\n".join(lines) + "\n"
            inside = True
        elif on and inside:
            lines.append(line)
    return None


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def checksums(top):
    return {os.path.relpath(os.path.join(d, n), top): sha256(os.path.join(d, n))
            for d, _, names in os.walk(top) for n in names}


def in_host_places(top):
    """The command line that runs a command in a mount namespace of its own
    where TOP's srv/, media/ and usr/share/doc/ stand at /srv, /media and
    /usr/share/doc: the guide's places, as written, with nothing of the
    host's own touched."""
    places = ("srv", "media", "usr/share/doc")
    script = " && ".join('mount --bind "$0/%s" /%s' % (p, p) for p in places) + ' && exec "$@"'

    def around(command):
        return ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, top] + command
    return around


def make_cdrom(cdrom, make):
    """FILES/ on the CD-ROM: a ZIP archive whose members hold every byte value
    (0xFF runs too: the telnet escaping must undo itself), and two plain
    files. All read-only, owned by root."""
    files = os.path.join(cdrom, "FILES")
    os.makedirs(files)
    os.makedirs(make)
    members = {
        "GAME.EXE": bytes(range(256)) * 64 + b"\xff" * 300 + b"\r\n\x18\x11\x13\x00" * 50,
        "README.DOC": b"Play well.\r\n" * 20,
        # The description ENiGMA½'s scan takes, as a CD-ROM's archives have.
        "FILE_ID.DIZ": b"GAMES - a test archive\r\n",
    }
    for name, data in members.items():
        with open(os.path.join(make, name), "wb") as f:
            f.write(data)
    # Stored, not deflated: the archive's bytes are the members' bytes.
    subprocess.run(["zip", "-q", "-j", "-0", os.path.join(files, "GAMES.ZIP")] +
                   [os.path.join(make, n) for n in members], check=True)
    with open(os.path.join(files, "NOTES.TXT"), "wb") as f:
        f.write(b"Notes from the CD-ROM.\r\n" * 40)
    with open(os.path.join(files, "IMAGE.BIN"), "wb") as f:
        f.write(bytes(range(255, -1, -1)) * 40 + b"\xff\xff\xff\xfb\x01")
    for d, dirs, names in os.walk(cdrom):
        for n in names:
            os.chmod(os.path.join(d, n), 0o444)
        os.chmod(d, 0o555)
    return members


def run_setup_block(block, around, uid, gid, env):
    """Runs the guide's setup commands as root, as written but for the
    guide's user, played by the BBS's id."""
    text = re.sub(r"(-[og]) %s\b" % GUIDE_USER,
                  lambda m: "%s %d" % (m.group(1), uid if m.group(1) == "-o" else gid), block)
    text = re.sub(r"\b%s:%s\b" % (GUIDE_USER, GUIDE_USER), "%d:%d" % (uid, gid), text)
    prelude = (
        "set -e\n"
        # sudo: root runs the line; "-u enigma" runs it as the BBS's user.
        "sudo() { if [ \"$1\" = -u ]; then [ \"$2\" = %s ] || { echo \"sudo -u $2: not the guide's user\" >&2; exit 9; }; shift 2; "
        "setpriv --reuid=%d --regid=%d --clear-groups -- \"$@\"; else \"$@\"; fi; }\n"
        % (GUIDE_USER, uid, gid))
    result = subprocess.run(around(["sh", "-c", prelude + text]), env=env, capture_output=True,
                            text=True)
    if result.returncode != 0:
        raise Failure("the guide's setup commands failed:\n%s\n%s%s" % (text, result.stdout, result.stderr))


def cfg_value(cfg_text, key):
    for line in cfg_text.splitlines():
        parts = line.split(None, 1)
        if parts and parts[0].upper() == key:
            return parts[1].strip() if len(parts) > 1 else ""
    return None


def main():
    source, install, package = sys.argv[1:4]
    if os.geteuid() != 0:
        skip_or_fail("the BBS's own user is set with setpriv, which needs root")
    bbs_dir = os.path.join(install, "enigma-bbs")
    if not os.path.isfile(os.path.join(bbs_dir, "main.js")):
        skip_or_fail("ENiGMA½ is not installed in %s (install_bbs.sh)" % bbs_dir)
    debs = [n for n in os.listdir(os.path.join(package, "tree", "build")) if n.endswith(".deb")]
    if len(debs) != 1:
        raise Failure("not one .deb in %s/tree/build: %s" % (package, debs))
    with open(os.path.join(source, "docs", "enigma.md")) as f:
        guide = f.read()

    started = time.monotonic()
    owner = os.stat(bbs_dir)
    uid, gid = owner.st_uid, owner.st_gid
    if uid == 0:
        raise Failure("ENiGMA½ in %s belongs to root; install_bbs.sh gives it its own user" % bbs_dir)
    top = tempfile.mkdtemp(prefix="trevask-enigma.", dir="/tmp")
    os.chmod(top, 0o755)
    around = in_host_places(top)
    keep = True
    bbs = None
    try:
        subprocess.run(["dpkg", "-x", os.path.join(package, "tree", "build", debs[0]), top], check=True)
        path = "%s/usr/bin:/usr/local/bin:/usr/bin:/bin" % top
        root_env = {"PATH": path, "HOME": "/root", "LANG": "C.UTF-8"}

        for place in ("srv", "usr/share/doc"):
            os.makedirs(os.path.join(top, place), exist_ok=True)
        cdrom = os.path.join(top, "media", "cdrom0")
        members = make_cdrom(cdrom, os.path.join(top, "make"))
        cdrom_before = checksums(cdrom)

        # The guide's setup, then its entry and its lines against the
        # built-in protocols, pasted into one fileTransferProtocols block.
        setup = guide_block(guide, "enigma-setup")
        if setup is None:
            raise Failure("no enigma-setup block in docs/enigma.md")
        run_setup_block(setup, around, uid, gid, root_env)
        entry = guide_block(guide, "enigma-protocol")
        if entry is None:
            raise Failure("no enigma-protocol block in docs/enigma.md")
        builtins = guide_block(guide, "enigma-builtins")

        home = os.path.join(top, "enigma")
        os.makedirs(home)
        os.chown(home, uid, gid)
        bbs = Bbs(bbs_dir, home, uid, gid, path, around)
        config = bbs.configure(entry, builtins, "/media/cdrom0/FILES")
        # The guide's entry: the one that runs Trevask.
        ours = [p for p in config["fileTransferProtocols"].values()
                if "trevask -C" in json.dumps((p or {}).get("external"))]
        if len(ours) != 1:
            raise Failure("not one entry of the guide's runs trevask -C...: %s" % ours)
        protocol = ours[0]["name"]
        trevask_command = next(a for a in ours[0]["external"]["sendArgs"] if "trevask -C" in a)
        host = lambda place: top + place if place.startswith(("/srv/", "/media/")) else place
        with open(host(re.search(r"-C(\S+)", trevask_command).group(1))) as f:
            cfg = f.read()

        scan = bbs.oputil("fb", "scan", "cdrom")
        if scan.returncode != 0:
            raise Failure("oputil.js fb scan failed:\n%s%s" % (scan.stdout, scan.stderr))
        with open(os.path.join(top, "enigma.out"), "wb") as output:
            bbs.start(output)
            print("ENiGMA½ up on 127.0.0.1:%d as uid %d after %.0f s" % (
                bbs.port, uid, time.monotonic() - started))
            offered, received, credited, user_count = call_and_download(bbs, top, protocol)
        check_results(cfg, host, members, received, credited, user_count, cdrom, cdrom_before, offered,
                      protocol if builtins is not None else None,
                      os.path.join(top, "caller.transcript"))
        print("ENiGMA½ sent GAMES.ZIP (with the ad and the comment), NOTES.TXT and IMAGE.BIN "
              "through Trevask to rz and credited them; %.0f s" % (time.monotonic() - started))
        keep = False
    finally:
        if bbs:
            bbs.stop()
        if keep:
            show_what_happened(top, bbs)
        else:
            shutil.rmtree(top, ignore_errors=True)


def call_and_download(bbs, top, protocol):
    """The caller's whole call: apply, tag three files, download them with
    the entry named PROTOCOL into TOP/received with rz. Returns the protocols the
    menu offered, the directory received into, ENiGMA½'s download count of
    each file and the caller's own count."""
    with open(os.path.join(top, "caller.transcript"), "wb") as transcript:
        caller = TelnetCaller("127.0.0.1", bbs.port, transcript=transcript)
        session = Session(bbs, caller)
        session.apply("caller1", "secret99")
        session.tag_files(3)
        offered = session.choose_protocol(protocol)
        received = os.path.join(top, "received")
        os.makedirs(received)
        with open(os.path.join(top, "rz.log"), "wb") as rz_log:
            code = caller.relay(["rz", "-b", "-y"], received, rz_log,
                                ended=lambda: '"Process exited"' in bbs.log_text())
        # rz ends on the sender's last frame, which Trevask sends before it
        # cleans up and exits: ENiGMA½ logs the exit a moment later.
        exits = wait_for_exit_codes(bbs)
        if exits != ["0"] or code != 0:
            with open(os.path.join(top, "rz.log"), errors="replace") as f:
                raise Failure("the transfer failed: the protocol's exit code %s, rz's %s\n%s" % (
                    exits, code, f.read()))
        # ENiGMA½ credits the batch once the protocol has ended.
        credited = wait_for_credit(bbs, 3)
        user_count = bbs.user_property("caller1", "dl_total_count")
        caller.close()
    return offered, received, credited, user_count


def show_what_happened(top, bbs):
    print("the scratch root is kept for a look: %s" % top)
    if bbs and os.path.isdir(bbs.logs_dir):
        log = [line for line in bbs.log_text().splitlines() if '"level":20' not in line]
        print("ENiGMA½'s log, less its debug lines, its end:\n" + "\n".join(log[-20:]))
    transcript = os.path.join(top, "caller.transcript")
    if os.path.exists(transcript):
        with open(transcript, "rb") as f:
            text = TelnetCaller.text_of(f.read()[-4000:])
        print("the caller's screen, its end:\n" + re.sub(r"[ \t]{3,}", "  ", text)[-1500:])
    for d, _, names in os.walk(os.path.join(top, "srv")):
        for name in names:
            if name.lower().endswith(".log"):
                with open(os.path.join(d, name), errors="replace") as f:
                    print("%s:\n%s" % (os.path.join(d, name), f.read()[-2000:]))


def wait_for_exit_codes(bbs, timeout=30):
    deadline = time.monotonic() + timeout
    while True:
        exits = re.findall(r'"exitCode":(\d+)', bbs.log_text())
        if exits or time.monotonic() > deadline:
            return exits
        time.sleep(0.2)


def wait_for_credit(bbs, count, timeout=20):
    deadline = time.monotonic() + timeout
    while True:
        credited = bbs.download_counts()
        if sum(1 for n in credited.values() if n >= 1) >= count or time.monotonic() > deadline:
            return credited
        time.sleep(0.3)


def check_results(cfg, host, members, received, credited, user_count, cdrom, cdrom_before, offered,
                  alone, transcript):
    """Everything the call should have left; ALONE is the entry the menu
    must have offered alone (the guide keeps the built-in ones off), or None."""
    problems = []
    files = os.path.join(cdrom, "FILES")
    got = sorted(os.listdir(received))
    if got != ["GAMES.ZIP", "IMAGE.BIN", "NOTES.TXT"]:
        problems.append("received %s, not GAMES.ZIP, IMAGE.BIN and NOTES.TXT" % got)
    for name in ("NOTES.TXT", "IMAGE.BIN"):
        if name in got and sha256(os.path.join(received, name)) != sha256(os.path.join(files, name)):
            problems.append("%s differs from the CD-ROM's" % name)
    if "GAMES.ZIP" in got:
        problems += check_archive(os.path.join(received, "GAMES.ZIP"), cfg, host, members)
    for name in ("GAMES.ZIP", "NOTES.TXT", "IMAGE.BIN"):
        if credited.get(name) != 1:
            problems.append("ENiGMA½ counted %s downloads of %s, not 1" % (credited.get(name), name))
    if (cfg_value(cfg, "COMM_IO") or "").upper().startswith("Y"):
        with open(transcript, "rb") as f:
            shown = TelnetCaller.text_of(f.read())
        for key in ("PROC_PROMPT", "DL_PROMPT"):
            if cfg_value(cfg, key) not in shown:
                problems.append("the caller was not shown %s %r" % (key, cfg_value(cfg, key)))
    if user_count != "3":
        problems.append("ENiGMA½ counted %s downloads for the caller, not 3" % user_count)
    if alone and offered != [alone]:
        problems.append("the protocol menu offered %s, not the guide's entry alone" % offered)

    work = host(cfg_value(cfg, "WORK_DIR") or "")
    if work:
        # WORK_DIR is a prefix: the node's WORK<n> and the lock files are
        # made beside it, and nothing of them may stay.
        work_dir, prefix = os.path.split(work)
        left = sorted(n for n in (os.listdir(work_dir) if os.path.isdir(work_dir) else [])
                      if n.upper().startswith(prefix.upper()))
        if left:
            problems.append("the work area is not clean: %s" % left)
    if checksums(cdrom) != cdrom_before:
        problems.append("the CD-ROM changed")
    log = host(cfg_value(cfg, "LOG_FILE") or "")
    if log and os.path.exists(log) and os.path.getsize(log):
        problems.append("Trevask logged errors:\n" + open(log, errors="replace").read())
    if problems:
        raise Failure("\n".join(problems))


def check_archive(path, cfg, host, members):
    problems = []
    ad_path = host(cfg_value(cfg, "BBS_AD_FILE"))
    with open(ad_path, "rb") as f:
        ad = f.read()
    ad_name = os.path.basename(ad_path).upper()
    comment_file = re.search(r"<\s*(\S+)", cfg_value(cfg, "ARC_COMMENT") or "")
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        if sorted(names) != sorted(list(members) + [ad_name]):
            problems.append("GAMES.ZIP holds %s, not %s and the ad %s" % (names, list(members), ad_name))
        for name, data in members.items():
            if name in names and archive.read(name) != data:
                problems.append("GAMES.ZIP's %s is not the original" % name)
        if ad_name in names and archive.read(ad_name) != ad:
            problems.append("GAMES.ZIP's %s is not the BBS's ad" % ad_name)
        comment = archive.comment
    if comment_file:
        with open(host(comment_file.group(1)), "rb") as f:
            want = f.read()
        if comment.rstrip(b"\r\n") != want.rstrip(b"\r\n"):
            problems.append("GAMES.ZIP's comment is %r, not %r" % (comment, want))
    # unzip, as a caller would look: the archive tests whole and lists the ad.
    tested = subprocess.run(["unzip", "-tq", path], capture_output=True, text=True)
    if tested.returncode != 0:
        problems.append("unzip -t finds GAMES.ZIP damaged:\n%s%s" % (tested.stdout, tested.stderr))
    listing = subprocess.run(["unzip", "-l", path], capture_output=True, text=True).stdout
    if ad_name not in listing:
        problems.append("unzip -l does not list %s:\n%s" % (ad_name, listing))
    return problems


if __name__ == "__main__":
    try:
        main()
    except (Failure, CallerError) as failure:
        print("FAIL: %s" % failure)
        sys.exit(1)
