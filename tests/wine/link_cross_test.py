#!/usr/bin/env python3
"""rtuaddr.exe under Wine and the Linux rtuaddr against each other over Modbus TCP, RTU over TCP and
a serial line.

    link_cross_test.py --linux PATH --exe PATH --wine PATH

Both tools serve the same values file in turn.  Whichever side serves, every read of the other
must give the transcript that the Linux tool gives against the Linux simulator (line ends aside:
rtuaddr.exe ends lines CRLF; the link's name aside), and what one side writes the other reads
back; Ctrl-C ends rtuaddr.exe's poll, with its summary, and its simulator.  Over the serial
line, a socat pty pair with Wine's COM5 on one end, rtuaddr.exe reads the Linux simulator and
the Linux tool reads and writes rtuaddr.exe's.  Exit 77 (skipped) when the Linux tool has not
been built.
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_pair import cross_arguments, end, free_port, listening, wine_serial_line  # noqa: E402

VALUES = """address,value,type
W40001,1234,int16
W40002,-2,int16
W40010,3.5,float
W40020,4000000000,uint32
W40030.3,1,bool
W30001,77,uint16
B1,1,bool
B10001,1,bool
"""
# Each read, with the values it must show; a bit's value is a whole line of the table, so that
# a wrong bit (0 beside the 1 the simulator holds) that both tools agree on does not pass.
READS = [
    (["W40001"], ["1234"]),
    (["W40002", "--type", "int16"], ["-2"]),
    (["W40010", "--type", "float"], ["3.5"]),
    (["W40020", "--type", "uint32"], ["4000000000"]),
    (["W40030.3"], ["W40030.3  bool    1\n"]),
    (["W30001"], ["77"]),
    (["B1", "B10001"], ["B1       bool    1\n", "B10001   bool    1\n"]),
    (["W40001", "W40002", "W40010", "--json"], ["1234"]),
]


class Cross:
    def __init__(self, args, workdir):
        self.args = args
        self.workdir = workdir
        self.failures = []
        self.values = os.path.join(workdir, "values.csv")
        with open(self.values, "w", encoding="ascii") as f:
            f.write(VALUES)

    def tool(self, windows):
        return [self.args.wine, self.args.exe] if windows else [self.args.linux]

    def run(self, windows, args):
        with tempfile.TemporaryFile() as out:
            done = subprocess.run(self.tool(windows) + args, stdout=out, stderr=subprocess.STDOUT, timeout=120,
                                  cwd=self.workdir)
            out.seek(0)
            text = out.read().decode("utf-8", "replace")
        if windows:
            if "\n" in text.replace("\r\n", ""):
                self.fail("rtuaddr.exe %s: a line does not end CRLF" % " ".join(args))
            text = text.replace("\r\n", "\n")
        return done.returncode, text

    def fail(self, what):
        self.failures.append(what)
        print("FAIL:", what)

    def serve(self, windows, link, extra=(), out=subprocess.DEVNULL):
        return subprocess.Popen(self.tool(windows) + ["serve"] + link + ["--values", self.values] + list(extra),
                                stdout=out, stderr=subprocess.STDOUT,
                                cwd=self.workdir)

    def reads(self, windows, link, expected):
        """Every read through the link by one side; expected maps the reads to transcripts."""
        side = "rtuaddr.exe" if windows else "rtuaddr"
        for args, values in READS:
            code, text = self.run(windows, ["read"] + args + link)
            # The transcripts compare with the link named alike, and the times of the answers as
            # TIME: the port and the times differ between runs.
            text = re.sub(r"\d\d:\d\d:\d\d\.\d{3}", "TIME", text.replace(link[1], "LINK"))
            key = " ".join(args)
            print("$ %s read %s %s\n%s[exit %d]" % (side, key, " ".join(link), text, code))
            if code != 0 or any(value not in text for value in values):
                self.fail("%s read %s: exit %d, values %s" % (side, key, code, values))
            if key in expected and expected[key] != text:
                self.fail("%s read %s differs from the Linux tool against the Linux simulator" % (side, key))
            expected.setdefault(key, text)

    def write_then_read(self, writer_windows, link):
        code, text = self.run(writer_windows, ["write", "W40005", "4321"] + link)
        if code != 0:
            self.fail("write W40005 4321: exit %d: %s" % (code, text))
        code, text = self.run(not writer_windows, ["read", "W40005"] + link)
        if code != 0 or "4321" not in text:
            self.fail("the other side reads W40005 back as %r" % text)

    def poll(self, windows, link):
        code, text = self.run(windows, ["poll", self.values, "--interval", "0.2", "--count", "2"] + link)
        if code != 0 or "1234" not in text:
            self.fail("poll --count 2: exit %d: %s" % (code, text))


def interrupt(process, what, cross):
    """Ctrl-C: Wine turns SIGINT into the console's Ctrl-C event.  The program must end by
    itself, with status 0."""
    process.send_signal(signal.SIGINT)
    try:
        code = process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        cross.fail("%s did not end on Ctrl-C" % what)
        return
    if code != 0:
        cross.fail("%s ended with status %d on Ctrl-C" % (what, code))


def interrupted_poll(cross, link):
    """rtuaddr.exe poll without --count, ended by Ctrl-C once it has polled: it prints its summary."""
    with tempfile.TemporaryFile() as out:
        poll = subprocess.Popen(cross.tool(True) + ["poll", cross.values, "--interval", "0.2"] + link,
                                stdout=out, stderr=subprocess.STDOUT, cwd=cross.workdir)
        deadline = time.monotonic() + 60
        text = ""
        while "1234" not in text and poll.poll() is None and time.monotonic() < deadline:
            time.sleep(0.2)
            out.seek(0)
            text = out.read().decode("utf-8", "replace")
        interrupt(poll, "rtuaddr.exe poll", cross)
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
    print("$ rtuaddr.exe poll ... (Ctrl-C)\n" + text)
    if "summary" not in text:
        cross.fail("rtuaddr.exe poll printed no summary on Ctrl-C")


def wait_tcp(server, port):
    deadline = time.monotonic() + 60
    while not listening(port):
        if server.poll() is not None or time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def holds_open(pid, device):
    try:
        return any(os.readlink("/proc/%d/fd/%s" % (pid, fd)) == device for fd in os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return False


def anyone_holds_open(device):
    """Under Wine the device may be held by the Wine server rather than the program's process."""
    return any(holds_open(int(pid), device) for pid in os.listdir("/proc") if pid.isdigit())


def wait_open(server, device, anyone):
    deadline = time.monotonic() + 60
    while not (anyone_holds_open(device) if anyone else holds_open(server.pid, device)):
        if server.poll() is not None or time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def wait_banner(server, banner):
    """The simulator says "serving" once its port is open and set."""
    deadline = time.monotonic() + 60
    while True:
        banner.seek(0)
        if b"serving" in banner.read():
            return True
        if server.poll() is not None or time.monotonic() > deadline:
            return False
        time.sleep(0.1)


def main():
    args = cross_arguments()
    if args is None:
        return 77

    with tempfile.TemporaryDirectory() as workdir:
        cross = Cross(args, workdir)
        expected = {}
        # Modbus TCP: the Linux simulator first, so that its transcripts are the reference.
        for server_windows in (False, True):
            port = free_port()
            link = ["--tcp", "127.0.0.1:%d" % port]
            server = cross.serve(server_windows, ["--tcp", "127.0.0.1:%d" % port])
            try:
                if not wait_tcp(server, port):
                    cross.fail("serve on port %d did not listen (simulator under %s)"
                               % (port, "Wine" if server_windows else "Linux"))
                    continue
                if not server_windows:
                    cross.reads(False, link, expected)
                cross.reads(not server_windows, link, expected)
                cross.write_then_read(not server_windows, link)
                cross.poll(not server_windows, link)
                if server_windows:
                    interrupt(server, "rtuaddr.exe serve", cross)
                else:
                    interrupted_poll(cross, link)
            finally:
                end(server)

        # RTU over TCP, through a simulated serial device server whose line echoes: each side reads
        # the other's server as the Linux tool read Modbus TCP, writes what the other reads back,
        # and a write to a station not on the line is the echo alone, never a success.
        for server_windows in (False, True):
            port = free_port()
            link = ["--rtu-over-tcp", "127.0.0.1:%d" % port]
            server = cross.serve(server_windows, link + ["--echo"])
            try:
                if not wait_tcp(server, port):
                    cross.fail("serve --rtu-over-tcp on port %d did not listen" % port)
                    continue
                cross.reads(not server_windows, link, expected)
                cross.write_then_read(not server_windows, link)
                code, text = cross.run(not server_windows, ["write", "7@W40005", "1"] + link)
                if code != 1 or "only the echo of the request came back: no device answered" not in text:
                    cross.fail("write to station 7 behind an echo: exit %d: %s" % (code, text))
            finally:
                end(server)

        # The serial line, a socat pty pair with Wine's COM5 on one end: the Linux simulator read
        # by rtuaddr.exe, then rtuaddr.exe's simulator read and written by the Linux tool.
        for server_windows in (False, True):
            with wine_serial_line(workdir, "COM5") as (windows_end, linux_end):
                server = None
                banner = tempfile.TemporaryFile()
                try:
                    # Asked for two stations, rtuaddr.exe's serial simulator answers as both.
                    stations = ["--station", "2", "--station", "1"] if server_windows else []
                    server = cross.serve(server_windows, ["--port", "COM5" if server_windows else linux_end],
                                         stations, banner)
                    ready = (lambda: wait_banner(server, banner)) if server_windows else (
                        lambda: wait_open(server, linux_end, False))
                    if not ready():
                        cross.fail("serve did not open its end of the serial line (simulator under %s)"
                                   % ("Wine" if server_windows else "Linux"))
                        continue
                    if server_windows:
                        link = ["--port", linux_end]
                        cross.reads(False, link, expected)
                        code, text = cross.run(False, ["write", "W40005", "4321"] + link)
                        code2, text2 = cross.run(False, ["read", "W40005"] + link)
                        if code != 0 or code2 != 0 or "4321" not in text2:
                            cross.fail("rtuaddr.exe serve over COM5 keeps no write: %s %s" % (text, text2))
                        banner.seek(0)
                        said = banner.read().decode("utf-8", "replace").replace("\r\n", "\n")
                        if "serving stations 1, 2 on COM5 (" not in said or "one station only" in said:
                            cross.fail("rtuaddr.exe serve --station 2 --station 1 over COM5 said: %r" % said)
                        code, text = cross.run(False, ["read", "2@W40001"] + link)
                        if code != 0 or "1234" not in text:
                            cross.fail("rtuaddr.exe serve over COM5 does not answer as station 2: %s" % text)
                    else:
                        cross.reads(True, ["--port", "COM5"], expected)
                        # The Win32 device namespace, the form that COM10 and above need.
                        code, text = cross.run(True, ["read", "W40001", "--port", "\\\\.\\COM5"])
                        if code != 0 or "1234" not in text:
                            cross.fail("rtuaddr.exe read W40001 --port \\\\.\\COM5: exit %d: %s" % (code, text))
                finally:
                    if server is not None:
                        end(server)
                    banner.close()

    print("%d failed" % len(cross.failures))
    return 1 if cross.failures else 0


if __name__ == "__main__":
    sys.exit(main())
