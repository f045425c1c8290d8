#!/usr/bin/env python3
"""Runs a Modbus TCP server and a client against it on a free local port, and ends the server.

    peer_pair.py --server 'CMD ... {port}' --client 'CMD ... {port}' [--client ...]
                 [--expect REGEX] [--env NAME={port}] [--timeout SECONDS]

Each command is split like a shell line; "{port}" stands for the port, which is also put in the
environment variables named by --env.  The server is started first; the clients run one after
another once the port is listening (read from /proc/net/tcp, so no probe connection reaches a
server that accepts only one client).  Passes when every client exits 0 and its output matches
--expect.  The server is given a few seconds to end by itself, then killed: nothing is left
running.
"""
import argparse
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
    args = parser.parse_args()

    port = free_port()
    env = dict(os.environ)
    for name in args.env:
        env[name] = str(port)

    def command(text):
        return [part.replace("{port}", str(port)) for part in shlex.split(text)]

    with tempfile.TemporaryFile() as server_log:
        server = subprocess.Popen(command(args.server), stdout=server_log, stderr=subprocess.STDOUT, env=env)
        failures = []
        try:
            # Wine starts a program in well under a minute even on a loaded machine.
            deadline = time.monotonic() + 60
            while not listening(port):
                if server.poll() is not None or time.monotonic() > deadline:
                    failures.append("the server did not listen on port %d" % port)
                    break
                time.sleep(0.1)
            if not failures:
                for text in args.client:
                    try:
                        done = subprocess.run(command(text), capture_output=True, env=env, timeout=args.timeout)
                    except subprocess.TimeoutExpired:
                        failures.append("client did not end: " + text)
                        continue
                    output = done.stdout.decode("utf-8", "replace") + done.stderr.decode("utf-8", "replace")
                    print("$ " + text.replace("{port}", str(port)))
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
