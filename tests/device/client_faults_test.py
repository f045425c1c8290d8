#!/usr/bin/env python3
"""The client against devices that misbehave on purpose (fake_device.py on a pty pair or a TCP
port of the test's own): a late answer is never taken for the next request's, a dribbled answer
does not stretch a read past its time, an answer to another transaction or from another unit
is refused, and an echoing line's echo is dropped (or named with --echo off).

  client_faults_test.py --group NAME --rtuaddr PATH --state DIR --source DIR
"""
import csv
import json
import os
import re
import signal
import subprocess
import sys
import time

from device_cases import CASES
from device_fixture import free_port, lines_of, next_line
from device_support import (ARGS, check, own_pty_pair, run_group, scratch_directory, state, terminal_output, tool,
                            written)

FAKE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_device.py")


class Device:
    """fake_device.py with BEHAVIOUR (and the arguments after it, in a list) on a pty pair
    (target: the client's end) or a TCP port."""

    def __init__(self, behaviour, tcp=False):
        fake = behaviour if isinstance(behaviour, list) else [behaviour]
        self.socat = None
        if tcp:
            port = free_port()
            where, self.target = ["--tcp", str(port)], ["--tcp", f"127.0.0.1:{port}"]
        else:
            self.socat, device, client = own_pty_pair("rtuaddr_fake_")
            where, self.target = ["--pty", device], ["--port", client]
        self.process = subprocess.Popen([sys.executable, FAKE, *fake, *where], stdout=subprocess.PIPE,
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
    """address -> (value, error) of a read --csv, by the names of its columns."""
    return {row["address"]: (row["value"], row["error"]) for row in csv.DictReader(result.stdout.splitlines())}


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
        # Only the first answer late: it is discarded (on RTU while the line settles, over TCP by
        # its transaction id) and the second tag reads its own value.
        with Device("late-once", tcp) as device:
            result = tool("read", "W40001", "W40003", "--type", "uint16", "--csv", "--timeout", "1000",
                          *device.target)
            found = rows(result)
            check(found.get("W40001", ("", ""))[1].startswith("no answer from station 1") and
                  found.get("W40003") == ("1002", ""), f"{kind}: a late answer is discarded: {result.stdout}")
        with Device("late", tcp) as device:
            result = tool("read", "W40001", "W40003", "--type", "uint16", "--csv", "--timeout", "2000",
                          *device.target)
            found = rows(result)
            check(result.returncode == 0 and found.get("W40001") == ("1000", "") and
                  found.get("W40003") == ("1002", ""), f"{kind}: a timeout above the delay reads both: {result.stdout}")


def group_device_cases():
    """The table of misbehaving devices that rtuaddr.exe is held to under Wine as well
    (device_cases.py): each read's words.  A dead request with --retries 2 takes its three tries
    one after the other, not a settling wait between them."""
    for name, fake, arguments, verdict in CASES:
        with Device(fake) as device:
            started = time.monotonic()
            result = tool("read", *arguments, *device.target)
            elapsed = time.monotonic() - started
            problem = verdict(result.returncode, result.stdout + result.stderr)
            check(problem is None, f"{name}: {problem}: {result.stdout}{result.stderr}")
            if name == "retries":
                check(elapsed < 1.7, f"--retries 2 --timeout 400 on a silent line took {elapsed:.2f} s, not about 1.2")


def group_late_poll():
    """poll --log of a device 1.0 to 1.5 s late with --timeout 300 and --max-registers 1: no row of
    the log is "ok" with another register's value (each register N holds 1000 + N - 40001; without
    the phase rule W40007 was logged with W40003's and W40006's values)."""
    directory = scratch_directory("rtuaddr_late_poll_")
    log = os.path.join(directory, "samples.csv")
    with Device("slow") as device:
        result = tool("poll", *(f"W4000{n}" for n in range(1, 8)), "--type", "uint16", "--max-registers", "1",
                      "--timeout", "300", "--interval", "0.1", "--count", "2", "--log", log, *device.target,
                      timeout=120)
    with open(log) as f:
        samples = [line.split(",") for line in f.read().splitlines()[1:]]
    # time,tag,station,address,value,state
    wrong = [row for row in samples if row[5] == "ok" and row[4] != str(1000 + int(row[1][1:]) - 40001)]
    check(len(samples) == 14 and not wrong, f"no sample is another register's value: {wrong or samples}"
          f"{result.stdout}{result.stderr}")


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
    """An RTU line that echoes the request (an RS-485 adapter with echo on) before the device's
    answer: --echo auto and on drop the echo and read the answer behind it; --echo off takes the
    line as clean, and the echo is named, with the hint, and not taken as a value."""
    with Device("echo") as device:
        for mode in ("auto", "on"):
            result = tool("read", "W40001", "W40003", "--type", "uint16", "--csv", "--echo", mode, *device.target)
            found = rows(result)
            check(result.returncode == 0 and found.get("W40001") == ("1000", "") and found.get("W40003") == ("1002", ""),
                  f"echo {mode}: {result.stdout}{result.stderr}")
        result = tool("read", "W40001", "--type", "uint16", "--echo", "off", *device.target)
        check(result.returncode == 1 and "error: the answer from station 1 is the request itself: the line echoes "
              "what is sent, and --echo off takes it as clean (--echo auto or on drops the echo)" in result.stdout,
              f"echo off: {result.stdout}{result.stderr}")


class LibmodbusServer:
    """The libmodbus test server on a TCP port of its own, or on a pty pair (station 1), lacking
    the function given."""

    def __init__(self, missing, tcp=True):
        self.socat = None
        if tcp:
            port = free_port()
            where, self.target = ["tcp", str(port)], ["--tcp", f"127.0.0.1:{port}"]
        else:
            self.socat, device, client = own_pty_pair("rtuaddr_lm_")
            where, self.target = ["rtu", device, "1"], ["--port", client]
        extra = ["--no-function", str(missing)] if missing else []
        self.process = subprocess.Popen([ARGS.server, *where, *extra], stdout=subprocess.PIPE,
                                        text=True, start_new_session=True)
        check(next_line(lines_of(self.process), 20).strip() == "ready", "the libmodbus server started")

    __enter__ = Device.__enter__
    __exit__ = Device.__exit__


class Simulator:
    """rtuaddr serve --tcp on a port of its own, lacking the function given, with 0x8005 in
    holding register 40006 as the libmodbus server holds it."""

    def __init__(self, missing):
        directory = scratch_directory("rtuaddr_serve_")
        values = written(directory, "values.csv", "address,value,type\nW40006,0x8005,uint16\n")
        port = free_port()
        self.socat = None
        self.target = ["--tcp", f"127.0.0.1:{port}"]
        self.process = subprocess.Popen([ARGS.rtuaddr, "serve", "--tcp", str(port), "--values", values,
                                         "--no-function", str(missing)], stdout=subprocess.PIPE, text=True,
                                        start_new_session=True)
        check("serving" in next_line(lines_of(self.process), 20), "serve --no-function started")

    __enter__ = Device.__enter__
    __exit__ = Device.__exit__


def read_uint16(target, address):
    result = tool("read", address, "--type", "uint16", "--csv", *target)
    found = rows(result).get(address, ("", result.stdout + result.stderr))
    return found[0] or found[1]


def group_bit_write():
    """A register bit written to a device that lacks 0x16: by default the register is read and
    written back with only that bit changed, with a warning; --bit-write mask fails with the
    device's exception, read-modify-write never tries 0x16.  The libmodbus server (over TCP and
    RTU) and rtuaddr serve --no-function 22 hold 0x8005 in 40006 (bits 0, 2 and 15)."""
    for kind, peer in (("TCP", lambda: LibmodbusServer(22, True)), ("RTU", lambda: LibmodbusServer(22, False)),
                       ("serve", lambda: Simulator(22))):
        with peer() as server:
            result = tool("write", "W40006.1", "1", *server.target)
            check(result.returncode == 0 and "warning: station 1 does not support function 0x16 (exception 01, "
                  "illegal function): holding register 40006 was read (0x03) and written back (0x06) with bit 1 "
                  "changed; another writer could have changed the register in between" in result.stdout and
                  "wrote 1 to holding register 40006.1 on station 1 (0x03 and 0x06)" in result.stdout,
                  f"{kind} auto falls back: {result.stdout}{result.stderr}")
            check(read_uint16(server.target, "W40006") == str(0x8007), f"{kind}: only bit 1 was set")
            result = tool("write", "W40006.15", "0", "--bit-write", "read-modify-write", "--function", "16",
                          *server.target)
            check(result.returncode == 0 and "warning" not in result.stdout and "(0x03 and 0x10)" in result.stdout,
                  f"{kind} read-modify-write with 0x10: {result.stdout}{result.stderr}")
            check(read_uint16(server.target, "W40006") == str(0x0007), f"{kind}: only bit 15 was cleared")
            result = tool("write", "W40006.2", "0", "--bit-write", "mask", *server.target)
            check(result.returncode == 1 and "station 1 does not support function 0x16" in result.stderr,
                  f"{kind} mask only: {result.stdout}{result.stderr}")
            check(read_uint16(server.target, "W40006") == str(0x0007), f"{kind}: a refused mask write changes nothing")


def group_write_list():
    """write --list writes tags by name with the list's types, tags side by side in one request,
    and --verify reads each back; the libmodbus server is read independently of the write."""
    directory = scratch_directory("rtuaddr_list_")
    tags = written(directory, "tags.csv",
                   "name,address,type\nSpeed,W40010,float\nRamp,W40012,int16\nMode,W40013,uint16\n"
                   "Run,B4,bool\nStop,B5,bool\nFlag,W40006.2,bool\nLimit,W40016,int32\n")
    with LibmodbusServer(0) as server:
        result = tool("write", "--list", tags, "Speed=12.5", "Mode=0x0010", "Ramp=-3", "Run=1", "Stop=on",
                      "Flag=0", "--verify", *server.target)
        out = result.stdout
        check(result.returncode == 0 and
              "wrote Speed=12.5 Ramp=-3 Mode=0x0010 to holding registers 40010 to 40013 on station 1 (0x10)" in out and
              "wrote Run=1 Stop=on to coils 4 to 5 on station 1 (0x0F)" in out and
              "wrote Flag=0 to holding register 40006.2 on station 1 (0x16)" in out and
              "verified: Mode (W40013) holds 16" in out and out.count("verified: ") == 6,
              f"write --list: {out}{result.stderr}")
        result = tool("read", "W40012", "W40013", "B4", "B5", "--csv", *server.target)
        found = rows(result)
        check(found.get("W40012", ("",))[0] == "-3" and found.get("W40013", ("",))[0] == "16" and
              found.get("B4", ("",))[0] == "1" and found.get("B5", ("",))[0] == "1" and
              read_uint16(server.target, "W40006") == str(0x8001), f"the server holds what was written: {result.stdout}")
        # A name the list does not have, or a value its type refuses: nothing is sent.
        result = tool("write", "--list", tags, "Ramp=7", "Nope=1", *server.target)
        check(result.returncode == 1 and 'no tag named "Nope"' in result.stderr, f"unknown name: {result.stderr}")
        result = tool("write", "--list", tags, "Ramp=7", "Mode=70000", *server.target)
        check(result.returncode == 1 and "Mode (W40013): " in result.stderr and
              read_uint16(server.target, "W40012") == str(0x10000 - 3), f"a refused value: {result.stderr}")
        # --function 16 for one register, --function 6 for a 32-bit value: one 0x06 per register.
        result = tool("write", "W40012", "9", "--function", "16", *server.target)
        check("(0x10)" in result.stdout and read_uint16(server.target, "W40012") == "9", f"0x10: {result.stdout}")
        result = tool("write", "--list", tags, "Limit=-100000", "--function", "6", "--verify", *server.target)
        check(result.returncode == 0 and result.stdout.count("(0x06)") == 2 and "holds -100000" in result.stdout,
              f"0x06 for each register: {result.stdout}{result.stderr}")
    # --json: one object per tag, the tags of one request with its one frame.
    result = tool("write", "--list", tags, "Ramp=1", "Mode=2", "Run=1", "--dry-run", "--json")
    objects = [json.loads(line) for line in result.stdout.splitlines()]
    check(result.returncode == 0 and [o["name"] for o in objects] == ["Ramp", "Mode", "Run"] and
          [o["function"] for o in objects] == [16, 16, 5] and objects[0]["rtuFrame"] == objects[1]["rtuFrame"] and
          all(o["ok"] and not o["sent"] for o in objects), f"write --list --json: {result.stdout}{result.stderr}")
    # Refused before anything is sent: (arguments, exit status, message)
    overlap = written(directory, "overlap.csv", "name,address,type\nTotal,W40001,int32\nLow,W40002,int16\n")
    refusals = [
        (["B4", "1", "--function", "16"], 2, "--function 16 does not write coils: 5 or 15 does"),
        (["W40001", "1", "--function", "7"], 2, '--function must be 6 or 16 (registers) or 5 or 15 (coils), not "7"'),
        (["W40001.3", "1", "--bit-write", "both"], 2, '--bit-write must be mask, read-modify-write or auto, not "both"'),
        (["--list", overlap, "Total=1", "Low=2"], 1,
         "Total (W40001) and Low (W40002) share a register or coil: one write cannot give it two values"),
        (["--list", overlap, "Total"], 2, '"Total" is not NAME=VALUE'),
        (["--list", overlap, "Low=1", "Low=2"], 2, '"Low" is given twice'),
    ]
    for arguments, status, message in refusals:
        result = tool("write", *arguments, "--dry-run")
        check(result.returncode == status and message in result.stderr and "request" not in result.stdout,
              f"write {arguments}: {result.returncode} {result.stdout}{result.stderr}")


ISO_TIME = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d"


def group_poll_log():
    """poll --log appends every sample, not only the changes: time, tag, address, value and the
    request's state; a second poll appends to the same file under the one header."""
    directory = scratch_directory("rtuaddr_log_")
    log = os.path.join(directory, "samples.csv")
    port = state("rtu")["port"]
    result = tool("poll", "W40001", "9@W40001", "--type", "uint16", "--interval", "0.1", "--count", "3",
                  "--timeout", "200", "--log", log, "--port", port)
    check(result.returncode == 1 and re.search(r"^\d\d:\d\d:\d\d\.\d{3} poll 1: 1@W40001 = 42$", result.stdout, re.M),
          f"poll lines begin with the time: {result.stdout}{result.stderr}")
    # The second run without --interval polls once a second.
    result = tool("poll", "W40001", "--type", "uint16", "--count", "2", "--log", log, "--port", port)
    check(result.returncode == 0, f"the default interval: {result.stdout}{result.stderr}")
    with open(log) as f:
        lines = f.read().splitlines()
    check(lines[0] == "time,tag,station,address,value,state" and lines.count(lines[0]) == 1 and len(lines) == 1 + 6 + 2,
          f"one header and every sample: {lines}")
    good = [line for line in lines[1:] if re.fullmatch(ISO_TIME + ",W40001,1,W40001,42,ok", line)]
    silent = [line for line in lines[1:] if re.fullmatch(
        ISO_TIME + ",9@W40001,9,9@W40001,,no answer from station 9 within 200 ms \\(timeout\\)", line)]
    check(len(good) == 5 and len(silent) == 3, f"each sample with its state: {lines}")
    times = [line.split(",")[0] for line in lines[1:]]
    check(times == sorted(times), f"the samples in the order they were taken: {times}")


def group_poll_behaviours():
    """poll --log against values that move in the simulator: every sample is logged, the counter
    only goes up within its range, the toggle takes both its values, and --json stamps each."""
    directory = scratch_directory("rtuaddr_moving_")
    values, log = os.path.join(directory, "values.csv"), os.path.join(directory, "samples.csv")
    with open(values, "w") as f:
        f.write("address,type,value,behaviour\nW40005,uint16,7,counter 0..60000 100ms\nB1,bool,,toggle 300ms\n")
    port = free_port()
    serve = subprocess.Popen([ARGS.rtuaddr, "serve", "--tcp", str(port), "--values", values],
                             stdout=subprocess.PIPE, text=True, start_new_session=True)
    try:
        check("serving" in next_line(lines_of(serve), 20), "serve with behaviours started")
        target = ["--tcp", f"127.0.0.1:{port}"]
        result = tool("poll", "W40005", "B1", "--interval", "0.25", "--count", "4", "--log", log,
                      *target)
        check(result.returncode == 0, f"poll of moving values: {result.stdout}{result.stderr}")
        with open(log) as f:
            rows = [line.split(",") for line in f.read().splitlines()[1:]]
        counter = [int(row[4]) for row in rows if row[1] == "W40005"]
        toggle = {row[4] for row in rows if row[1] == "B1"}
        check(len(rows) == 8 and all(row[2] == "1" and row[5] == "ok" for row in rows), f"every sample logged: {rows}")
        check(len(counter) == 4 and counter == sorted(counter) and counter[-1] > counter[0] >= 7 and
              counter[-1] <= 60000, f"the counter counts up: {counter}")
        check(toggle == {"0", "1"}, f"the toggle changes: {toggle}")
        result = tool("poll", "W40005", "--interval", "0.1", "--count", "2", "--json", *target)
        stamped = [json.loads(line) for line in result.stdout.splitlines() if '"values"' in line]
        check(stamped and all(re.fullmatch(ISO_TIME, line.get("time", "")) for line in stamped),
              f"--json stamps each value: {result.stdout}")
    finally:
        os.killpg(serve.pid, signal.SIGTERM)
        serve.wait()


def group_poll_screen():
    """On a terminal of 6 rows a poll of 8 tags shows 3 of them and a count of the rest, the
    failed tag first."""
    import fcntl
    import pty
    import struct
    import termios
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 6, 100, 0, 0))
    tags = ["W40001", "B1", "W30001", "B10002", "W40002.0", "W40003", "W40005", "9@W40001"]
    poll = subprocess.Popen([ARGS.rtuaddr, "poll", *tags, "--count", "2", "--interval", "0.1",
                             "--timeout", "200", "--port", state("rtu")["port"]], stdout=slave)
    os.close(slave)
    out = terminal_output(poll, master)
    screens = out.decode().replace("\r\n", "\n").split("\x1b[H\x1b[2J")[1:]
    check(len(screens) == 2, f"one screen per poll: {out!r}")
    for screen in screens:
        rows = screen.split("\n")
        check(rows[0].startswith("poll ") and "9@W40001 = error: no answer from station 9" in rows[1] and
              re.match(r"  \d\d:\d\d:\d\d\.\d{3}  ", rows[1]) and rows[4] == "  and 5 more tags",
              f"the screen fits: {rows}")
    # In the second poll nothing changed: after the failed tag come the first tags in their order.
    check("  W40001 = 42" in screens[1].split("\n")[2], f"the others in their order: {screens[1]!r}")


def group_poll_log_forms():
    """poll of a scaled ';' list from the simulator: --log-time utc writes a date a spreadsheet reads, --log-delimiter
    ';' a decimal comma and the units; on a terminal the last changes stay on screen with their old values."""
    import datetime
    import pty
    directory = scratch_directory("rtuaddr_forms_")
    values, tags, log = (os.path.join(directory, name) for name in ("values.csv", "tags.csv", "samples.csv"))
    with open(values, "w") as f:
        f.write("address;type;value;behaviour\nW40005;uint16;7;counter 0..60000 100ms\n")
    with open(tags, "w", encoding="utf-8") as f:
        f.write("Name;Address;Type;Scale;Units\nVolume;W40005;UINT;0,5;l\n")
    port = free_port()
    serve = subprocess.Popen([ARGS.rtuaddr, "serve", "--tcp", str(port), "--values", values],
                             stdout=subprocess.PIPE, text=True, start_new_session=True)
    try:
        check("serving" in next_line(lines_of(serve), 20), "serve with a counter started")
        target = ["--tcp", f"127.0.0.1:{port}"]
        result = tool("poll", tags, "--interval", "0.15", "--count", "4", "--log", log, "--log-time", "utc",
                      "--log-delimiter", ";", *target)
        check(result.returncode == 0 and re.search(r"Volume \(W40005\) = \d+(\.5)? l", result.stdout),
              f"poll of a scaled list: {result.stdout}{result.stderr}")
        with open(log, encoding="utf-8") as f:
            lines = f.read().splitlines()
        samples = [re.fullmatch(r"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3});Volume;1;W40005;(\d+(?:,5)?);ok;l", line)
                   for line in lines[1:]]
        check(lines[0] == "time;tag;station;address;value;state;units" and len(samples) == 4 and all(samples),
              f"a ';' log with a decimal comma and units: {lines}")
        if all(samples):
            first = datetime.datetime.strptime(samples[0].group(1), "%Y-%m-%d %H:%M:%S.%f")
            now = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
            check(abs((now - first).total_seconds()) < 60, f"--log-time utc is UTC: {first} beside {now}")
        result = tool("poll", tags, "--count", "1", "--json", *target)
        first = json.loads(result.stdout.splitlines()[0]) if result.stdout else {}
        check(first.get("units") == "l" and first.get("name") == "Volume", f"poll --json units: {result.stdout}")
        result = tool("poll", "W40005", "--count", "1", "--log-time", "local", *target)
        check(result.returncode == 2 and "give it too" in result.stderr, f"--log-time without --log: {result.stderr}")
        # A terminal keeps the changes in sight: from the second screen on, under "last changes:".
        master, slave = pty.openpty()
        poll = subprocess.Popen([ARGS.rtuaddr, "poll", tags, "--count", "3", "--interval", "0.25", *target],
                                stdout=slave)
        os.close(slave)
        screens = terminal_output(poll, master).decode().replace("\r\n", "\n").split("\x1b[H\x1b[2J")[1:]
        check(len(screens) == 3 and "last changes:" not in screens[0] and all(
            re.search(r"last changes:\n  \d\d:\d\d:\d\d\.\d{3}  Volume \(W40005\) = \S+ l \(was \S+ l\)", screen)
            for screen in screens[1:]), f"the last changes on screen: {screens}")
    finally:
        os.killpg(serve.pid, signal.SIGTERM)
        serve.wait()


def main():
    run_group(globals())


if __name__ == "__main__":
    main()
