#!/usr/bin/env python3
"""The faults of a Modbus line, each with a peer of the test's own: no device, a station that does
not answer, a device that sends garbage, a corrupt CRC, an answer with a good CRC that does not
answer the request, or an exception, the serial line or the TCP connection lost in the middle of
a poll, and Ctrl-C ending a poll.  Each must give a clear message, no hang beyond the
timeout, and nothing else lost.

  device_faults_test.py --group NAME --rtuaddr PATH --state DIR --source DIR
"""
import inspect
import json
import os
import pty
import re
import signal
import subprocess
import sys
import time

from device_fixture import free_port, lines_of, next_line, rest_of, wait_line
from device_support import ARGS, check, crc, own_pty_pair, run_group, state, terminal_output, tool
from device_test import values_file


def pty_pair():
    """A socat pty pair of the test's own: its process and (the device end, the client end)."""
    process, device, client = own_pty_pair("rtuaddr_pty_")
    return process, (device, client)


def fake_device(pty, answer, gap=0):
    """A device that answers every request r with the bytes of the expression answer, all at once
    or one byte every gap seconds."""
    code = (f"import os, time, tty\n{inspect.getsource(crc)}\n"
            "def framed(frame):\n    return frame + crc(frame)\n"
            f"fd = os.open({pty!r}, os.O_RDWR | os.O_NOCTTY)\ntty.setraw(fd)\nprint('ready', flush=True)\n"
            "while True:\n    r = os.read(fd, 256)\n    if not r:\n        break\n"
            f"    a = {answer}\n"
            f"    for part in ([a[i:i + 1] for i in range(len(a))] if {gap} else [a]):\n"
            f"        os.write(fd, part)\n        time.sleep({gap})\n")
    process = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True,
                               start_new_session=True)
    next_line(lines_of(process))
    return process


def end(*processes):
    for process in processes:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        process.wait()


def group_faults():
    # No device answers on the line: a timeout, exit 1.  The far end is held open, raw, by a
    # process that reads and never answers, so that its line discipline cannot echo the request.
    socat, (device, client) = pty_pair()
    silent = fake_device(device, 'b""')
    try:
        result = tool("read", "W40001", "--port", client, "--timeout", "300")
        check(result.returncode == 1 and "no answer from station 1 within 300 ms (timeout)" in result.stdout,
              f"no device: {result.stdout}{result.stderr}")
        result = tool("read", "W40001", "--port", client, "--timeout", "200", "--retries", "2")
        check("within 200 ms in 3 tries (timeout)" in result.stdout, f"retries: {result.stdout}{result.stderr}")
    finally:
        end(silent, socat)
    # A port that does not exist.
    result = tool("read", "W40001", "--port", "/dev/no-such-port")
    check(result.returncode == 1 and "cannot open /dev/no-such-port" in result.stderr, f"no port: {result.stderr}")
    # Stations no device answers on are not sent to; the other tag is read.
    result = tool("read", "0@W40001", "248@W40001", "W40001", "--type", "uint16", "--csv", "--port", state("rtu")["port"])
    check(result.returncode == 1 and ",W40001,uint16,42," in result.stdout
          and "nothing sent to station 0: it is the broadcast address, to which no device answers" in result.stdout
          and "nothing sent to station 248: a Modbus RTU master polls stations 1 to 247" in result.stdout,
          f"stations outside 1 to 247: {result.stdout}")
    # A station that does not answer, beside one that does.
    result = tool("read", "W40001", "9@W40001", "--type", "uint16", "--csv", "--timeout", "300",
                  "--port", state("rtu")["port"])
    check(result.returncode == 1 and ",W40001,uint16,42," in result.stdout and
          "no answer from station 9 within 300 ms (timeout)" in result.stdout, f"silent station: {result.stdout}")
    # A device that answers wrongly: a corrupt CRC, garbage, a stray frame, and exceptions that
    # serve never sends (its answers come from libmodbus), each named in words.
    answers = [
        ("a corrupt CRC", "bytes([r[0], 3, 2, 0, 42, 0x12, 0x34])", "the answer from station 1 has a wrong CRC"),
        ("garbage", "bytes([r[0], 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA])", "the answer from station 1 has a wrong CRC"),
        ("a few stray bytes", "bytes([0x13, 0x37, 0x00])",
         "the answer from station 1 broke off: 3 of 4 bytes came within 300 ms (timeout)"),
        ("exception 01", "framed(bytes([r[0], 0x83, 0x01]))",
         "station 1 does not support function 0x03 (exception 01, illegal function)"),
        ("exception 03", "framed(bytes([r[0], 0x83, 0x03]))",
         "the device refused the request for holding register 40001 (exception 03, illegal data value)"),
        ("exception 04", "framed(bytes([r[0], 0x83, 0x04]))",
         "the device failed while handling the request for holding register 40001 (exception 04, device failure)"),
        ("exception 06", "framed(bytes([r[0], 0x83, 0x06]))",
         "the device is busy and did not handle the request for holding register 40001 (exception 06, busy)"),
    ]
    # Answers with a good CRC that do not answer the request: another function, a byte count
    # that is not the quantity asked for, another station.  Each is refused, never taken as a value.
    invalid = "the answer from station 1 is not a valid response to the request for holding register 40001"
    answers += [
        ("another function code", "framed(bytes([r[0], 4, 2, 0, 42]))", invalid),
        ("a wrong byte count", "framed(bytes([r[0], 3, 4, 0, 42, 0, 7]))", invalid),
        ("another station", "framed(bytes([r[0] + 1, 3, 2, 0, 42]))", invalid),
    ]
    # A whole, correct answer whose bytes come 0.2 s apart does not come within its time: it is
    # not taken as a value, and the read ends.
    answers.append(("an answer that breaks off", "framed(bytes([r[0], 3, 2, 0, 42]))",
                    "the answer from station 1 broke off: 2 bytes came within 300 ms (timeout)", 0.2))
    for title, answer, message, *gap in answers:
        socat, (device, client) = pty_pair()
        fake = fake_device(device, answer, *gap)
        try:
            result = tool("read", "W40001", "--port", client, "--timeout", "300")
            check(result.returncode == 1 and f"error: {message}" in result.stdout,
                  f"{title}: {result.stdout}{result.stderr}")
        finally:
            end(fake, socat)


def group_lost_line():
    """socat ends in the middle of a poll: the poll says so, keeps counting and ends with its summary."""
    socat, (device, client) = pty_pair()
    serve = subprocess.Popen([ARGS.rtuaddr, "serve", "--port", device, "--values", values_file()],
                             stdout=subprocess.PIPE, text=True, start_new_session=True)
    next_line(lines_of(serve))
    poll = subprocess.Popen([ARGS.rtuaddr, "poll", "W40001", "--type", "uint16", "--interval", "0.1",
                             "--count", "8", "--timeout", "300", "--port", client],
                            stdout=subprocess.PIPE, text=True, start_new_session=True)
    lines = lines_of(poll)
    try:
        first = next_line(lines)
        check("poll 1: W40001 = 42" in first, f"first poll: {first}")
        end(socat)
        poll.wait(timeout=60)
        out = rest_of(lines)
        check(poll.returncode == 1, f"a lost line exits 1: {poll.returncode}")
        # Once: the polls after it, which find the line still closed, fail the same way.
        check(out.count(f"failed: the line to {client} was lost") == 1, f"the loss is reported once: {out}")
        # The first poll was answered and the polls after the loss failed: each of the 8 counted once.
        counts = re.search(r"request 1 \(.*\): (\d+) good, (\d+) failed", out)
        check("summary: 8 polls" in out and counts and int(counts[1]) >= 1 and int(counts[2]) >= 1
              and int(counts[1]) + int(counts[2]) == 8, f"summary: {out}")
    finally:
        end(poll, serve, socat)


def serve_tcp(port):
    serve = subprocess.Popen([ARGS.rtuaddr, "serve", "--tcp", str(port), "--values", values_file()],
                             stdout=subprocess.PIPE, text=True, start_new_session=True)
    next_line(lines_of(serve))
    return serve


def group_lost_connection():
    """serve --tcp ends in the middle of a poll and starts again on the same port: the loss is
    reported once while the connection stays refused, the poll connects again and says the
    request answers again; every failed poll is counted."""
    port = free_port()
    target = f"127.0.0.1:{port}"
    # (output, the loss, the connection open again, the request answering again)
    forms = [
        ([], f"failed: the line to {target} was lost", f"poll ", "answers again"),
        (["--json"], '"ok":false', '"event":"open again"', '"ok":true'),
    ]
    for extra, lost, reopened, again in forms:
        serve = serve_tcp(port)
        poll = subprocess.Popen([ARGS.rtuaddr, "poll", "W40001", "--type", "uint16", "--interval", "0.1",
                                 "--timeout", "300", "--tcp", target, *extra],
                                stdout=subprocess.PIPE, text=True, start_new_session=True)
        lines, seen = lines_of(poll), []
        try:
            check(wait_line(lines, seen, "42"), f"{extra} first poll: {seen}")
            end(serve)
            check(wait_line(lines, seen, lost), f"{extra} the loss is reported: {seen}")
            # serve stays away for a few polls, which find the connection refused; nothing is
            # measured, the wait only gives them room to happen.
            time.sleep(1)
            serve = serve_tcp(port)
            check(wait_line(lines, seen, again), f"{extra} the poll answers again: {seen}")
            poll.send_signal(signal.SIGINT)
            poll.wait(timeout=60)
            while (line := lines.get(timeout=60)) is not None:
                seen.append(line)
        finally:
            end(poll, serve)
        out = "".join(seen)
        # One failure line, however many polls failed while serve was down.
        check(sum(lost in line for line in seen) == 1, f"{extra} the loss is reported once: {out}")
        check(any(reopened in line and "open again" in line for line in seen), f"{extra} open again: {out}")
        check(poll.returncode == 1, f"{extra} a poll with failures exits 1: {poll.returncode}")
        if extra:
            summary = json.loads(seen[-1])
            counts = summary["requests"][0] if summary.get("summary") else {}
            check(counts.get("good", 0) >= 2 and counts.get("failed", 0) >= 1, f"--json summary: {seen[-1]}")
        else:
            counts = re.search(r"request 1 \(.*\): (\d+) good, (\d+) failed", out)
            check("(interrupted)" in out and counts and int(counts[1]) >= 2 and int(counts[2]) >= 1,
                  f"summary: {out}")


def group_interrupt():
    """Ctrl-C ends a poll with its summary."""
    poll = subprocess.Popen([ARGS.rtuaddr, "poll", "W40001", "--type", "uint16", "--interval", "0.1",
                             "--port", state("rtu")["port"]], stdout=subprocess.PIPE, text=True)
    lines = lines_of(poll)
    try:
        first = next_line(lines)
        check("poll 1: W40001 = 42" in first, f"first poll: {first}")
        poll.send_signal(signal.SIGINT)
        poll.wait(timeout=30)
        out = rest_of(lines)
        check(poll.returncode == 0, f"an interrupted poll of good requests exits 0: {poll.returncode}")
        check("(interrupted)" in out and " good, 0 failed" in out, f"summary on Ctrl-C: {out}")
    finally:
        if poll.poll() is None:
            poll.kill()


def group_terminal():
    """On a terminal a poll redraws the whole table each time instead of printing changes."""
    master, slave = pty.openpty()
    poll = subprocess.Popen([ARGS.rtuaddr, "poll", "W40001", "B1", "--interval",
                             "0.1", "--count", "2", "--port", state("rtu")["port"]], stdout=slave, text=True)
    os.close(slave)
    out = terminal_output(poll, master)
    text = out.decode().replace("\r\n", "\n")
    screens = text.split("\x1b[H\x1b[2J")[1:]
    check(len(screens) == 2, f"one screen per poll: {text!r}")
    for number, screen in enumerate(screens, 1):
        check(screen.startswith(f"poll {number} of ") and "  W40001 = 42\n" in screen and "  B1 = 1\n" in screen,
              f"screen {number}: {screen!r}")
    check(poll.returncode == 0 and "summary: 2 polls" in screens[-1], f"summary after the last screen: {text!r}")


def main():
    run_group(globals())


if __name__ == "__main__":
    main()
