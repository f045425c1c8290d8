#!/usr/bin/env python3
"""Runs a Modbus server and clients against it, over TCP or a serial line, and ends them all.

    peer_pair.py --server 'CMD ... {port}' --client 'CMD ... {port}' [--client ...]
                 [--expect REGEX] [--env NAME] [--timeout SECONDS]
                 [--serial COMn --ready-text REGEX] [--attempts N]

Each command is split like a shell line.  Over TCP, "{port}" stands for a free local port, which
is also put in the environment variables named by --env; the clients start once the port is
listening (read from /proc/net/tcp, so no probe connection reaches a server that accepts only
one client).

With --serial, socat joins two pseudo-terminals into a null-modem line: Wine's COMn (the file
$WINEPREFIX/dosdevices/comn) is one end and "{pty}" the other, for the Linux side.  The clients
start once the server's output matches --ready-text: a serial server gives no other sign that
it has opened and set up its port.

Passes when every client exits 0 and its output matches every --expect.  The server is given a
few seconds to end by itself, then ended, like socat: nothing is left running, and the COM
port's link is removed.
"""
import argparse
import contextlib
import os
import re
import shlex
import socket
import subprocess
import sys
import tempfile
import time


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """True when a socket listens on the TCP port (IPv4 or IPv6, any address)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table, encoding="ascii") as f:
                next(f)
                for line in f:
                    fields = line.split()
                    local, state = fields[1], fields[3]
                    if state == "0A" and int(local.rsplit(":", 1)[1], 16) == port:
                        return True
        except OSError:
            continue
    return False


def cross_arguments(*extra):
    """The arguments of a test of rtuaddr.exe against the Linux tool: --linux, --exe, --wine and
    the extra ones, the tools' paths made absolute; None, said on standard output, when the Linux
    tool has not been built (the test then exits 77, skipped)."""
    parser = argparse.ArgumentParser()
    for name in ("--linux", "--exe", "--wine", *extra):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    args.linux, args.exe = os.path.abspath(args.linux), os.path.abspath(args.exe)
    if not os.access(args.linux, os.X_OK):
        print("the Linux tool %s has not been built (the default stage builds it)" % args.linux)
        return None
    return args


def null_modem(workdir):
    """socat joining two pseudo-terminals; their device paths (Windows end, Linux end)."""
    links = [os.path.join(workdir, "windows"), os.path.join(workdir, "linux")]
    socat = subprocess.Popen(["socat", "-d", "-d"] + ["pty,raw,echo=0,link=" + link for link in links],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while not all(os.path.exists(link) for link in links):
        if socat.poll() is not None or time.monotonic() > deadline:
            end(socat)
            raise RuntimeError("socat made no pseudo-terminal pair")
        time.sleep(0.05)
    return socat, [os.path.realpath(link) for link in links]


@contextlib.contextmanager
def wine_serial_line(workdir, com):
    """A null-modem line with Wine's port com ("COM5": the file $WINEPREFIX/dosdevices/com5) on one
    end: the device paths of both ends (Windows end, Linux end).  The COM file and socat are gone
    afterwards."""
    socat, (windows_end, linux_end) = null_modem(workdir)
    com_link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", com.lower())
    try:
        if os.path.lexists(com_link):
            os.remove(com_link)
        os.symlink(windows_end, com_link)
        yield windows_end, linux_end
    finally:
        if os.path.lexists(com_link):
            os.remove(com_link)
        end(socat)


def end(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--client", action="append", required=True)
    parser.add_argument("--expect", action="append", default=[])
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--serial", help="Wine's COM port for one end of a socat line, e.g. COM5")
    parser.add_argument("--ready-text", help="with --serial: the server's output that says it is ready")
    parser.add_argument("--attempts", type=int, default=1,
                        help="runs of the whole pair, each on a new port or line, until one passes")
    args = parser.parse_args()

    for attempt in range(1, args.attempts + 1):
        status = attempt_pair(args)
        if status == 0:
            return 0
        if attempt < args.attempts:
            print("attempt %d of %d failed; the pair runs again" % (attempt, args.attempts))
    return status


def attempt_pair(args):
    with tempfile.TemporaryDirectory() as workdir:
        if not args.serial:
            return run(args, str(free_port()), None)
        with wine_serial_line(workdir, args.serial) as (_, linux_end):
            return run(args, None, linux_end)


def ready(args, port, server_log):
    if port is not None:
        return listening(int(port))
    server_log.seek(0)
    return re.search(args.ready_text, server_log.read().decode("utf-8", "replace"), re.M) is not None


def run(args, port, pty):
    env = dict(os.environ)
    for name in args.env:
        env[name] = port

    def command(text):
        text = text.replace("{port}", port or "").replace("{pty}", pty or "")
        return shlex.split(text)

    with tempfile.TemporaryFile(buffering=0) as server_log:
        server = subprocess.Popen(command(args.server), stdout=server_log, stderr=subprocess.STDOUT, env=env)
        failures = []
        try:
            # Wine starts a program in well under a minute even on a loaded machine.
            deadline = time.monotonic() + 60
            while not ready(args, port, server_log):
                if server.poll() is not None or time.monotonic() > deadline:
                    failures.append("the server did not get ready" if port is None
                                    else "the server did not listen on port %s" % port)
                    break
                time.sleep(0.1)
            if not failures:
                for text in args.client:
                    # Output to a file, not a pipe: the Wine server would hold a pipe open.
                    with tempfile.TemporaryFile() as client_log:
                        try:
                            done = subprocess.run(command(text), stdout=client_log, stderr=subprocess.STDOUT, env=env,
                                                  timeout=args.timeout)
                        except subprocess.TimeoutExpired:
                            failures.append("client did not end: " + text)
                            continue
                        client_log.seek(0)
                        output = client_log.read().decode("utf-8", "replace")
                    print("$ " + " ".join(command(text)))
                    print(output, end="" if output.endswith("\n") else "\n")
                    if done.returncode != 0:
                        failures.append("client exited %d: %s" % (done.returncode, text))
                    for pattern in args.expect:
                        if re.search(pattern, output, re.M) is None:
                            failures.append("client output lacks %r: %s" % (pattern, text))
            try:
                server.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        finally:
            end(server)
            server_log.seek(0)
            print("server (exit %s):" % server.returncode)
            print(server_log.read().decode("utf-8", "replace"))
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
