"""A telnet caller for a real BBS: option negotiation, IAC escaping both
ways, a screen read as plain text, and a relay that joins a local program
(rz) to the connection for a file transfer."""

import os
import re
import select
import socket
import subprocess
import time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA, TTYPE, NAWS = 0, 1, 3, 24, 31
TTYPE_IS, TTYPE_SEND = 0, 1

# Options this caller agrees to when the BBS asks: binary both ways (a
# transfer's bytes must pass untouched), the BBS's echo and suppressed
# go-ahead, our terminal type and window size.
WE_WILL = {BINARY, TTYPE, NAWS, SGA}
THEY_MAY = {BINARY, ECHO, SGA}

# Colours vanish from the text; other escape sequences (cursor moves) part
# words as a blank.
COLOURS = re.compile(rb"\x1b\[[0-9;]*m")
ANSI = re.compile(rb"\x1b(\[[0-9;?]*[ -/]*[@-~]|[()][0-9A-Za-z]|[=>78DEHM])")
CURSOR_REPORT_ASK = b"\x1b[6n"


class CallerError(Exception):
    pass


def escape(data):
    """Data for the connection: a 0xFF byte is doubled."""
    return data.replace(b"\xff", b"\xff\xff")


class TelnetCaller:
    def __init__(self, host, port, columns=80, rows=25, transcript=None):
        self.sock = socket.create_connection((host, port), timeout=10)
        self.sock.setblocking(False)
        self.columns, self.rows = columns, rows
        self.pending = b""  # undecoded bytes: a command cut in two
        self.screen = b""  # what the BBS showed since the last forget()
        self.transcript = transcript

    # -- the connection ----------------------------------------------------

    def send_raw(self, data):
        self.sock.sendall(data)

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        self.send_raw(escape(data))

    def _reply(self, verb, option):
        if verb == DO:
            answer = WILL if option in WE_WILL else WONT
        elif verb == WILL:
            answer = DO if option in THEY_MAY else DONT
        else:
            return  # DONT and WONT need no answer from a caller that offers nothing
        self.send_raw(bytes([IAC, answer, option]))
        if verb == DO and option == NAWS:
            size = bytes([self.columns >> 8, self.columns & 255, self.rows >> 8, self.rows & 255])
            self.send_raw(bytes([IAC, SB, NAWS]) + escape(size) + bytes([IAC, SE]))

    def _subnegotiation(self, body):
        if body[:2] == bytes([TTYPE, TTYPE_SEND]):
            self.send_raw(bytes([IAC, SB, TTYPE, TTYPE_IS]) + b"ansi" + bytes([IAC, SE]))

    def decode(self, data):
        """Takes the telnet commands out of what the BBS sent and answers
        them; returns the data bytes, 0xFF pairs undone."""
        data = self.pending + data
        self.pending = b""
        out = bytearray()
        i = 0
        while i < len(data):
            byte = data[i]
            if byte != IAC:
                j = data.find(b"\xff", i)
                j = len(data) if j < 0 else j
                out += data[i:j]
                i = j
                continue
            if i + 1 >= len(data):
                self.pending = data[i:]
                break
            verb = data[i + 1]
            if verb == IAC:
                out.append(IAC)
                i += 2
            elif verb in (DO, DONT, WILL, WONT):
                if i + 2 >= len(data):
                    self.pending = data[i:]
                    break
                self._reply(verb, data[i + 2])
                i += 3
            elif verb == SB:
                end = data.find(bytes([IAC, SE]), i + 2)
                if end < 0:
                    self.pending = data[i:]
                    break
                self._subnegotiation(data[i + 2:end].replace(b"\xff\xff", b"\xff"))
                i = end + 2
            else:
                i += 2  # NOP, GA and the like
        return bytes(out)

    def _read(self, timeout):
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return b""
        data = self.sock.recv(65536)
        if not data:
            raise CallerError("the BBS hung up")
        return self.decode(data)

    # -- the screen --------------------------------------------------------

    def _take(self, data):
        # The BBS asks where the cursor is to learn what the terminal can do
        # (it homes the cursor first): "top left" tells it a plain ANSI one.
        for _ in range(data.count(CURSOR_REPORT_ASK)):
            self.send(b"\x1b[1;1R")
        if self.transcript:
            self.transcript.write(data)
            self.transcript.flush()
        self.screen += data

    @staticmethod
    def text_of(data):
        return ANSI.sub(b" ", COLOURS.sub(b"", data)).decode("cp437", "replace")

    def forget(self):
        """Starts the screen's text afresh, before a key whose answer is read."""
        self.screen = b""

    def settle(self, quiet=0.7, timeout=15):
        """Reads until the BBS has said nothing for QUIET seconds."""
        deadline = time.monotonic() + timeout
        last = time.monotonic()
        while time.monotonic() < deadline and time.monotonic() - last < quiet:
            data = self._read(0.1)
            if data:
                self._take(data)
                last = time.monotonic()
        return self.text_of(self.screen)

    # -- a transfer --------------------------------------------------------

    def relay(self, command, cwd, log, ended, timeout=120):
        """Runs COMMAND (rz) in CWD with its standard input and output joined
        to the connection until it ends, or until ENDED() says the sending
        side is over and a few seconds have passed; returns its exit code
        (None when it had to be stopped)."""
        proc = subprocess.Popen(command, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=log)
        to_bbs, from_bbs = proc.stdout.fileno(), proc.stdin.fileno()
        os.set_blocking(to_bbs, False)
        if self.screen:  # the transfer may have begun before the receiver
            self._write_all(from_bbs, self.screen)
            self.screen = b""
        deadline = time.monotonic() + timeout
        stopped = False
        try:
            while proc.poll() is None:
                if time.monotonic() > deadline:
                    if stopped:
                        return None
                    raise CallerError("%s did not finish in %ds" % (command[0], timeout))
                if not stopped and ended():
                    # The sender has ended: what is still on its way gets a
                    # few seconds, then the receiver is stopped.
                    deadline = min(deadline, time.monotonic() + 5)
                    stopped = True
                ready, _, _ = select.select([self.sock, to_bbs], [], [], 0.2)
                if self.sock in ready:
                    data = self.sock.recv(65536)
                    if not data:
                        break
                    data = self.decode(data)
                    if data and self.transcript:
                        self.transcript.write(data)
                    if data:
                        try:
                            self._write_all(from_bbs, data)
                        except BrokenPipeError:
                            self.screen += data
                if to_bbs in ready:
                    data = os.read(to_bbs, 65536)
                    if data:
                        self.send(data)
            rest = proc.stdout.read() or b""
            if rest:
                self.send(rest)
        finally:
            if proc.poll() is None:
                proc.kill()
            code = proc.wait()
        return code

    @staticmethod
    def _write_all(fd, data):
        while data:
            data = data[os.write(fd, data):]

    def close(self):
        self.sock.close()
