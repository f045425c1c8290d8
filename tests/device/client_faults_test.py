#!/usr/bin/env python3
"""The client against devices that misbehave on purpose (fake_device.py on a pty pair or a TCP
port of the test's own): a late answer is never taken for the next request's, a dribbled answer
does not stretch a read past its time, an answer to another transaction or from another unit
is refused, and an echoing line is named.

  client_faults_test.py --group NAME --rtuaddr PATH --state DIR --source DIR
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import device_fixture
import device_test
from device_fixture import free_port, lines_of, next_line
from device_test import check, tool

DIRECTORIES = []
FAKE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_device.py")


class Device:
    """fake_device.py with BEHAVIOUR on a pty pair (target: the client's end) or a TCP port."""

    def __init__(self, behaviour, tcp=False):
        self.socat = None
        if tcp:
            port = free_port()
            where, self.target = ["--tcp", str(port)], ["--tcp", f"127.0.0.1:{port}"]
        else:
            directory = tempfile.mkdtemp(prefix="rtuaddr_fake_")
            DIRECTORIES.append(directory)
            self.socat, device, client = device_fixture.pty_pair(directory, "line")
            where, self.target = ["--pty", device], ["--port", client]
        self.process = subprocess.Popen([sys.executable, FAKE, behaviour, *where], stdout=subprocess.PIPE,
                                        text=True, start_new_session=True)
        check(next_line(lines_of(self.process), 20).strip() == "ready", f"{behaviour}: the fake device started")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        for process in (self.process, self.socat):
            if process is not None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                process.wait()


def rows(result):
    """address -> (value, error) of a read --csv."""
    found = {}
    for line in result.stdout.splitlines()[1:]:
        _, address, _, value, error = line.split(",", 4)
        found[address] = (value, error)
    return found


def group_late_answer():
    """Each answer comes 1.5 s after its request.  With a timeout of 1 s the first read fails and
    its late answer must not become the second tag's value: the second tag reads its own value
    (1002) or fails, never 1000.  With 2 s both are read."""
    for tcp in (False, True):
        kind = "TCP" if tcp else "RTU"
        with Device("late", tcp) as device:
            result = tool("read", "W40001", "W40003", "--type", "uint16", "--csv", "--timeout", "1000",
                          *device.target)
            found = rows(result)
            check(result.returncode == 1 and found.get("W40001", ("", ""))[1].startswith("no answer from station 1"),
                  f"{kind}: the first tag times out: {result.stdout}{result.stderr}")
            second = found.get("W40003", ("1000", ""))
            check(second[0] in ("", "1002") and second[0] != "1000" and (second[0] or second[1]),
                  f"{kind}: the second tag reads its own value or fails: {result.stdout}")
            if tcp:
                check("is an answer to another request" in second[1] or second[0] == "1002",
                      f"TCP: the late answer is named: {result.stdout}")
        with Device("late", tcp) as device:
            result = tool("read", "W40001", "W40003", "--type", "uint16", "--csv", "--timeout", "2000",
                          *device.target)
            found = rows(result)
            check(result.returncode == 0 and found.get("W40001") == ("1000", "") and
                  found.get("W40003") == ("1002", ""), f"{kind}: a timeout above the delay reads both: {result.stdout}")


def group_dribble():
    """An answer that announces 250 data bytes and sends one every 40 ms (under the gap that ends
    a burst) must arrive whole within the timeout plus its own time on the line (about 0.4 s at
    9600 baud): the read ends within 1 s, and the dribble is named."""
    for tcp in (False, True):
        kind = "TCP" if tcp else "RTU"
        with Device("dribble", tcp) as device:
            started = time.monotonic()
            result = tool("read", "W40001", "--timeout", "100", *device.target)
            elapsed = time.monotonic() - started
            check(elapsed < 1.0, f"{kind}: read --timeout 100 ended within 1 s, not {elapsed:.2f} s")
            # Over TCP the 100 ms end before the MBAP header, which tells the length, is in.
            wanted = "of 255 bytes came within 100 ms (timeout)" if not tcp else "bytes came within 100 ms (timeout)"
            check(result.returncode == 1 and "the answer from station 1 broke off: " in result.stdout and
                  wanted in result.stdout, f"{kind}: the dribble is named: {result.stdout}{result.stderr}")


def group_other_transaction():
    """Over TCP, an answer with another transaction id is an answer to another request: refused,
    and tried again under --retries."""
    with Device("tid", tcp=True) as device:
        result = tool("read", "W40001", "--type", "uint16", "--retries", "2", *device.target)
        check(result.returncode == 1 and "error: the answer from unit id 1 is an answer to another request" in
              result.stdout and "in each of 3 tries" in result.stdout and "1000" not in result.stdout,
              f"wrong transaction id: {result.stdout}{result.stderr}")


def group_other_unit():
    """Over TCP, an answer from another unit id than the one asked is refused with its own message."""
    with Device("unit", tcp=True) as device:
        result = tool("read", "W40001", "--type", "uint16", *device.target)
        check(result.returncode == 1 and "error: the answer to the request for holding register 40001 came from "
              "unit id 2, not unit id 1 as asked" in result.stdout, f"wrong unit id: {result.stdout}{result.stderr}")


def group_echo():
    """An RTU line that echoes the request (an RS-485 adapter with echo on) is named as an echo,
    with the hint to turn the echo off, and its bytes are not taken as a value."""
    with Device("echo") as device:
        result = tool("read", "W40001", "--type", "uint16", *device.target)
        check(result.returncode == 1 and "error: the answer from station 1 is the request itself: the line echoes "
              "what is sent (turn the RS-485 adapter's echo off)" in result.stdout,
              f"echo: {result.stdout}{result.stderr}")


def main():
    device_test.parse_arguments()
    try:
        globals()["group_" + device_test.ARGS.group]()
    finally:
        for directory in DIRECTORIES:
            shutil.rmtree(directory, ignore_errors=True)
    device_test.finish()


if __name__ == "__main__":
    main()
