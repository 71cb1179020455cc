"""A caller's way through a stock ENiGMA½'s menus (the templates that
`oputil.js config new` writes): apply as a new user, tag files, download
them. Each key is sent when the BBS's log says the menu is up and the
screen has been drawn, so no step depends on the art's text."""

import re
import time

from telnet_caller import CallerError

class Session:
    """The caller's way through ENiGMA½'s menus, each step taken when the
    BBS's log says the menu is up and its screen has been drawn."""

    def __init__(self, bbs, caller):
        self.bbs, self.caller = bbs, caller
        self.seen = 0

    def menus(self):
        names = []
        for line in self.bbs.log_text().splitlines():
            if '"Goto menu module"' in line:
                found = re.search(r'"menuName":"([^"]+)"', line)
                if found:
                    names.append(found.group(1))
        return names

    def wait_menu(self, *wanted, timeout=60):
        """Waits for one of WANTED to come up after the last one waited for;
        returns its name, the screen drawn."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            names = self.menus()
            for i in range(self.seen, len(names)):
                if names[i] in wanted:
                    self.seen = i + 1
                    self.caller.settle()
                    return names[i]
            self.caller.settle(quiet=0.2, timeout=0.5)
        raise CallerError("menu %s never came up; menus so far: %s; the screen shows:\n%s" % (
            "/".join(wanted), self.menus(), self.caller.text_of(self.caller.screen)[-1500:]))

    def apply(self, name, password):
        c = self.caller
        self.wait_menu("matrix")
        c.send("\x1b[B\r")  # the second item: apply
        self.wait_menu("newUserApplicationPre")
        c.send("\r")
        self.wait_menu("newUserApplication")
        # Tab moves through the fields: user name, real name, birth date,
        # sex, location, affiliations, e-mail, web, password and again.
        for value in (name, "Caller One", "19800101", "M", "Trevask Town", "",
                      name + "@example.org", "", password, password):
            # One field at a time: a field's check (a name or an address
            # already taken) runs while the keys after it wait.
            c.send(value + "\t")
            c.settle(quiet=0.4)
        c.send("\r")  # apply
        # The login sequence: its pauses and questions take the default.
        for _ in range(15):
            if self.wait_menu("mainMenu", "fullLoginSequenceLoginArt", "fullLoginSequenceLastCallers",
                              "fullLoginSequenceWhosOnline", "fullLoginSequenceOnelinerz",
                              "fullLoginSequenceNewScanConfirm", "fullLoginSequenceSysStats",
                              "fullLoginSequenceUserStats", "newUserFeedbackToSysOpPreamble") == "mainMenu":
                return
            c.send("\r")
        raise CallerError("the login sequence did not reach the main menu")

    def tag_files(self, count):
        c = self.caller
        c.send("F\r")
        self.wait_menu("fileBaseMainMenu")
        c.send("L\r")
        self.wait_menu("fileBaseListEntries")
        for i in range(count):
            c.send("t")
            c.settle()
            if i + 1 < count:
                c.send("\r")  # "next", the menu's first choice
                c.settle()
        c.send("q")
        self.wait_menu("fileBaseMainMenu")

    def choose_protocol(self, name):
        """Opens the download queue, downloads all and picks the protocol
        NAME; returns the names the protocol menu offered."""
        c = self.caller
        c.send("D\r")
        self.wait_menu("fileBaseDownloadManager")
        c.forget()
        c.send("\r")  # download all
        self.wait_menu("fileTransferProtocolSelection")
        offered = self.bbs.protocol_names_in(c.text_of(c.screen))
        if name not in offered:
            raise CallerError("the protocol menu does not offer %r; it shows:\n%s" % (
                name, c.text_of(c.screen)[-1500:]))
        c.forget()  # from here on the caller's receiver gets what comes
        c.send("\x1b[B" * offered.index(name) + "\r")
        return offered
