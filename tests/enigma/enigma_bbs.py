"""A real ENiGMA½ BBS for a whole-program test: its configuration made from
the one `oputil.js config new` wrote, one file area on a CD-ROM directory,
run as a user other than root on a loopback port."""

import json
import os
import shutil
import socket
import sqlite3
import subprocess
import time


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Bbs:
    """The install in INSTALL, configured and run under HOME (a scratch
    directory) as UID:GID; PATH is what its programs find first, and AROUND
    gives the command line that runs a command where the BBS lives."""

    def __init__(self, install, home, uid, gid, path, around=lambda command: command):
        self.install, self.home, self.around = install, home, around
        self.uid, self.gid, self.path = uid, gid, path
        self.config_dir = os.path.join(home, "config")
        self.db_dir = os.path.join(home, "db")
        self.logs_dir = os.path.join(home, "logs")
        self.port = None
        self.proc = None

    def hjson(self, text):
        """TEXT read by the BBS's own hjson reader, as it reads config.hjson."""
        script = ("const h = require('hjson'); let s = '';"
                  "process.stdin.on('data', d => s += d);"
                  "process.stdin.on('end', () => console.log(JSON.stringify(h.parse(s))));")
        out = subprocess.run(["node", "-e", script], cwd=self.install, input=text.encode(),
                             capture_output=True, check=True)
        return json.loads(out.stdout)

    def as_bbs_user(self, command):
        return self.around(["setpriv", "--reuid=%d" % self.uid, "--regid=%d" % self.gid,
                            "--clear-groups", "--"] + command)

    def environment(self):
        return {"PATH": self.path, "HOME": self.home, "LANG": "C.UTF-8", "TERM": "dumb"}

    def configure(self, entry_text, builtins_text, storage_dir):
        """Writes config.hjson: the generated one with the paths moved under
        HOME, the telnet server on a free loopback port, the file area
        "cdrom" stored in STORAGE_DIR, and the guide's text pasted in:
        ENTRY_TEXT (a fileTransferProtocols block) and BUILTINS_TEXT (entries
        for inside that block, or None)."""
        for d in (self.config_dir, self.db_dir, self.logs_dir, os.path.join(self.home, "drop"),
                  os.path.join(self.home, "file_base"), os.path.join(self.db_dir, "mods")):
            os.makedirs(d, exist_ok=True)
        generated = os.path.join(self.install, "config")
        for name in os.listdir(generated):
            source = os.path.join(generated, name)
            if os.path.isfile(source):
                shutil.copy(source, self.config_dir)
        with open(os.path.join(generated, "config.hjson")) as f:
            config = self.hjson(f.read())
        pasted = self.hjson("{\n" + entry_text + "\n}")
        if builtins_text is not None:
            pasted["fileTransferProtocols"].update(self.hjson("{\n" + builtins_text + "\n}"))
        config.update(pasted)
        self.protocols = self.merged_protocols(pasted["fileTransferProtocols"])
        self.port = free_port()
        config["loginServers"]["telnet"].update({"port": self.port, "address": "127.0.0.1"})
        config["paths"].update({
            "config": self.config_dir + "/", "db": self.db_dir + "/", "logs": self.logs_dir + "/",
            "modsDb": os.path.join(self.db_dir, "mods") + "/",
            "dropFiles": os.path.join(self.home, "drop") + "/",
            "security": os.path.join(self.config_dir, "security") + "/"})
        config["logging"]["rotatingFile"]["level"] = "debug"
        config["fileBase"].update({
            "areaStoragePrefix": os.path.join(self.home, "file_base") + "/",
            "storageTags": {"cdrom": storage_dir},
            "areas": {"cdrom": {"name": "CD-ROM", "desc": "Files on the CD-ROM",
                                "storageTags": ["cdrom"]}}})
        with open(os.path.join(self.config_dir, "config.hjson"), "w") as f:
            json.dump(config, f, indent=2)
        # All of it is the BBS's, as if its user had made it.
        for d, dirs, files in os.walk(self.home):
            for name in dirs + files:
                os.chown(os.path.join(d, name), self.uid, self.gid)
        return config

    def merged_protocols(self, pasted):
        """The protocols ENiGMA½ ends up with: its defaults with PASTED
        merged over them by its own merge."""
        script = ("const _ = require('lodash'); let s = '';"
                  "process.stdin.on('data', d => s += d);"
                  "process.stdin.on('end', () => { const d = require('./core/config_default.js')();"
                  "console.log(JSON.stringify(_.merge(d.fileTransferProtocols, JSON.parse(s)))); });")
        out = subprocess.run(["node", "-e", script], cwd=self.install, input=json.dumps(pasted).encode(),
                             capture_output=True, check=True)
        return json.loads(out.stdout)

    def protocol_names_in(self, text):
        """The names of the known protocols that TEXT shows, in its order."""
        names = [p["name"] for p in self.protocols.values() if isinstance(p, dict) and p.get("name")]
        found = sorted((text.find(n), n) for n in names if n in text)
        return [n for _, n in found]

    def download_counts(self):
        """ENiGMA½'s count of downloads for each file of the area, by name."""
        db = sqlite3.connect("file:%s?mode=ro" % os.path.join(self.db_dir, "file.sqlite3"), uri=True)
        try:
            rows = db.execute(
                "SELECT f.file_name, m.meta_value FROM file f JOIN file_meta m "
                "ON m.file_id = f.file_id AND m.meta_name = 'dl_count'").fetchall()
        finally:
            db.close()
        return {name: int(float(value)) for name, value in rows}

    def user_property(self, user, name):
        db = sqlite3.connect("file:%s?mode=ro" % os.path.join(self.db_dir, "user.sqlite3"), uri=True)
        try:
            row = db.execute(
                "SELECT p.prop_value FROM user u JOIN user_property p ON p.user_id = u.id "
                "WHERE u.user_name = ? AND p.prop_name = ?", (user, name)).fetchone()
        finally:
            db.close()
        return row[0] if row else None

    def oputil(self, *args):
        return subprocess.run(
            self.as_bbs_user(["node", "oputil.js"] + list(args) + ["--config", self.config_dir + "/"]),
            cwd=self.install, env=self.environment(), capture_output=True, text=True, timeout=300)

    def start(self, output):
        self.proc = subprocess.Popen(
            self.as_bbs_user(["node", "main.js", "--config", self.config_dir + "/"]),
            cwd=self.install, env=self.environment(), stdin=subprocess.DEVNULL, stdout=output,
            stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("ENiGMA½ ended with %d before it listened" % self.proc.returncode)
            # Its log says so (a probe connection would be a session of its own).
            if os.path.isdir(self.logs_dir) and '"Listening for connections"' in self.log_text():
                return
            time.sleep(0.3)
        raise RuntimeError("ENiGMA½ did not listen on port %d within 120 s" % self.port)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def log_text(self):
        text = ""
        for name in sorted(os.listdir(self.logs_dir)):
            with open(os.path.join(self.logs_dir, name), errors="replace") as f:
                text += f.read()
        return text
