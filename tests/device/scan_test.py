#!/usr/bin/env python3
"""scan against real peers: `rtuaddr serve` on a socat pty pair and on a TCP port, the libmodbus
test server with a map with holes, and a fake device written here that answers only at some
serial settings.  Each group starts and ends the peers it uses.  Values, stations and counts are
checked, never times.

What a pty can and cannot show: a pty carries no baud rate, parity or stop bits: bytes pass
whole whatever the settings, so `serve` on a socat pair answers at every setting and the scan
finds it at the first one tried.  The fake device opens a pty of its own and reads the settings
the scan sets on it: a Linux pty keeps the baud rate, odd parity and the stop bits on both ends,
but clears the flag that enables parity, so even parity and none look alike to it.  It answers
only at one setting and sends garbage or a wrong CRC at others: that shows the search order, the
stop after the first setting with devices and the noise counts.  Even against none, what the
garbling of a real mismatch looks like, and the frames' time at a rate, no pty can show.

  scan_test.py --group NAME --rtuaddr PATH --state DIR --source DIR --server PATH
"""
import json
import os
import pty
import re
import select
import subprocess
import termios
import sys
import threading
import time

from device_fixture import end_all, free_port, pty_pair, spawn, wait_for, SPAWNED

import device_support
from device_support import ARGS, check, crc, run_group


def tool(*arguments, timeout=120):
    return device_support.tool(*arguments, timeout=timeout)


def json_lines(text):
    return [json.loads(line) for line in text.splitlines() if line.strip()]


def serve_on_pty(name, stations, extra=()):
    _, server_end, client_end = pty_pair(ARGS.state, name)
    log = os.path.join(ARGS.state, name + ".serve.log")
    arguments = [a for s in stations for a in ("--station", str(s))]
    serve = spawn([ARGS.rtuaddr, "serve", "--port", server_end, *arguments, *extra], log)
    wait_for(log, "serving", serve)
    return client_end


def libmodbus_tcp(holes):
    port = free_port()
    log = os.path.join(ARGS.state, f"scan.libmodbus.{holes}.log")
    server = spawn([ARGS.server, "tcp", str(port), holes], log)
    wait_for(log, "ready", server)
    return f"127.0.0.1:{port}"


# ---- a fake device that answers at one serial setting only -----------------------------------

class FakeDevice:
    """Answers as stations 5 and 6 at 19200 baud, no parity, 1 stop bit; at 9600 odd it answers
    every request with garbage, at 9600 none station 5 answers with a wrong CRC; elsewhere it is
    silent.  Station 5 gives its identification with 0x2B/0x0E, station 6 refuses 0x2B and
    answers 0x11.  It notes the setting of every request it reads."""

    def __init__(self, link):
        self.master, self.slave = os.openpty()  # the slave stays open: reads never see the port closed
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.ttyname(self.slave), link)
        self.seen = []
        self.stop = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def setting(self):
        attributes = termios.tcgetattr(self.master)
        speeds = {termios.B9600: 9600, termios.B19200: 19200, termios.B38400: 38400}
        cflag = attributes[2]
        parity = "odd" if cflag & termios.PARODD else "none"  # the pty clears PARENB: even looks like none
        return speeds.get(attributes[4], 0), parity, 2 if cflag & termios.CSTOPB else 1

    def answer(self, frame, setting):
        station, function = frame[0], frame[1]
        if setting == (9600, "odd", 1):
            return b"\xff\xfe\x00\x13\x7f"
        if setting == (9600, "none", 1) and station == 5:
            return bytes([5, 3, 2, 0, 42]) + b"\x00\x00"
        if setting != (19200, "none", 1) or station not in (5, 6):
            return b""
        if function == 0x03:
            pdu = bytes([3, 2, 0, 42])
        elif function == 0x2B and station == 5:
            objects = [(0, b"Fake Works"), (1, b"FW-5"), (2, b"1.0")]
            pdu = bytes([0x2B, 0x0E, 1, 1, 0, 0, len(objects)])
            for number, value in objects:
                pdu += bytes([number, len(value)]) + value
        elif function == 0x11:
            data = b"Bench;Relay 6;2.1"
            pdu = bytes([0x11, len(data) + 2, 0x06, 0xFF]) + data
        else:
            pdu = bytes([function | 0x80, 0x01])
        frame = bytes([station]) + pdu
        return frame + crc(frame)

    def run(self):
        pending = b""
        while not self.stop:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            pending += os.read(self.master, 256)
            while len(pending) >= 2:
                length = {0x03: 8, 0x2B: 7, 0x11: 4}.get(pending[1], len(pending))
                if len(pending) < length:
                    break
                frame, pending = pending[:length], pending[length:]
                setting = self.setting()
                self.seen.append((setting, frame[0]))
                reply = self.answer(frame, setting)
                if reply:
                    os.write(self.master, reply)

    def close(self):
        self.stop = True
        self.thread.join()
        os.close(self.master)
        os.close(self.slave)


class SlowStarts(FakeDevice):
    """Station 2 begins its answer well inside the turnaround and ends it well after, a byte at a
    time; station 5 begins its answer only after the turnaround, whole.  Every other station is
    silent.  At 1200 baud 8E1 with a turnaround of 100 ms a try waits 173 ms for the first byte
    and 302 ms for a whole answer: station 2's first byte comes at 120 ms and its last at 210 ms,
    station 5's answer at 230 ms."""

    def run(self):
        pending = b""
        while not self.stop:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            pending += os.read(self.master, 256)
            while len(pending) >= 8:
                frame, pending = pending[:8], pending[8:]
                if frame[0] not in (2, 5):
                    continue
                answer = bytes([frame[0], 3, 2, 0, 42])
                answer += crc(answer)
                if frame[0] == 2:
                    time.sleep(0.12)
                    for i in range(len(answer)):
                        os.write(self.master, answer[i:i + 1])
                        time.sleep(0.015)
                else:
                    time.sleep(0.23)
                    os.write(self.master, answer)


# ---- the groups -------------------------------------------------------------------------------

def group_stations():
    """serve answering stations 3, 17 and 200: found exactly, at the first setting, and --json
    lists them with a summary of the one setting tried."""
    port = serve_on_pty("scan_stations", [3, 17, 200])
    run = tool("scan", "--port", port)
    check(run.returncode == 0, f"scan: exit {run.returncode}: {run.stderr}")
    lines = run.stdout.splitlines()
    check(lines[0].startswith("scan          24 settings x 247 stations: 5928 tries, at most "), lines[0])
    found = [line for line in lines if line.startswith("found")]
    setting = "9600 baud, 8 data bits, even parity, 1 stop bit"
    check(found == [f"found         station {s} at {setting}: answers holding register 40001" for s in (3, 17, 200)],
          "\n".join(found))
    check(f"setting       {setting}: 247 tries, 3 devices, 244 silent, 0 wrong CRC, 0 garbage" in lines,
          run.stdout)
    check(lines[-1] == "result        3 devices; stopped after the first setting with devices "
                       "(--all-settings tries the rest)", lines[-1])

    run = tool("scan", "--port", port, "--json")
    objects = json_lines(run.stdout)
    check(run.returncode == 0 and run.stderr == "", f"scan --json: exit {run.returncode}: {run.stderr}")
    devices = [o for o in objects if o.get("found") == "device"]
    check([d["station"] for d in devices] == [3, 17, 200], run.stdout)
    check(all(d["serial"] == {"baud": 9600, "dataBits": 8, "parity": "even", "stopBits": 1} and
              d["answer"] == "value" for d in devices), run.stdout)
    summary = objects[-1]
    check(summary.get("summary") == "stations" and summary["devices"] == 3 and summary["tries"] == 247
          and summary["plannedTries"] == 5928 and len(summary["settings"]) == 1
          and summary["stoppedAfterFirstSettingWithDevices"], json.dumps(summary))


def group_late():
    """serve --delay 60 answers after a try's wait of --turnaround 10: the answer still proves
    the device, whether it comes in the next station's try or after the last one, and the scan
    says the turnaround is too short; with a turnaround that covers the delay, nothing is late.
    Late is an answer whose first byte comes after the turnaround, not one that ends after it."""
    port = serve_on_pty("scan_late", [3, 6], ["--delay", "60"])
    run = tool("scan", "--port", port, "--stations", "1-6", "--baud", "9600", "--parity", "even", "--turnaround", "10")
    setting = "9600 baud, 8 data bits, even parity, 1 stop bit"
    found = [line for line in run.stdout.splitlines() if line.startswith("found")]
    check(run.returncode == 0 and found == [
        f"found         station {s} at {setting}: answers holding register 40001 late, after its try's wait: "
        "raise --turnaround" for s in (3, 6)], run.stdout)
    check(f"setting       {setting}: 6 tries, 2 devices (2 late), 4 silent, 0 wrong CRC, 0 garbage" in run.stdout,
          run.stdout)
    run = tool("scan", "--port", port, "--stations", "1-6", "--baud", "9600", "--parity", "even", "--turnaround", "200")
    check(f"setting       {setting}: 6 tries, 2 devices, 4 silent, 0 wrong CRC, 0 garbage" in run.stdout, run.stdout)

    # A try ends when its turnaround passes with no byte: an answer that begins later is late,
    # however soon it ends, and one that began in time is read to its end, however long it takes.
    link = os.path.join(ARGS.state, "scan_slow.client")
    device = SlowStarts(link)
    try:
        run = tool("scan", "--port", link, "--stations", "1-6", "--baud", "1200", "--parity", "even",
                   "--turnaround", "100")
    finally:
        device.close()
    setting = "1200 baud, 8 data bits, even parity, 1 stop bit"
    found = [line for line in run.stdout.splitlines() if line.startswith("found")]
    check(run.returncode == 0 and found == [
        f"found         station 2 at {setting}: answers holding register 40001",
        f"found         station 5 at {setting}: answers holding register 40001 late, after its try's wait: "
        "raise --turnaround"], run.stdout)
    check(f"setting       {setting}: 6 tries, 2 devices (1 late), 4 silent, 0 wrong CRC, 0 garbage" in run.stdout,
          run.stdout)


def group_settings():
    """The fake device: the settings in order, noise counted per setting, the stop after the
    first setting with devices, and both kinds of identification."""
    link = os.path.join(ARGS.state, "scan_fake.client")
    device = FakeDevice(link)
    try:
        run = tool("scan", "--port", link, "--baud", "9600,19200,38400", "--parity", "odd,none",
                   "--stations", "4-6", "--turnaround", "100", "--identify", "--json")
    finally:
        device.close()
    check(run.returncode == 0, f"scan: exit {run.returncode}: {run.stderr}")
    objects = json_lines(run.stdout)
    summary = objects[-1]
    tried = [(s["serial"]["baud"], s["serial"]["parity"]) for s in summary["settings"]]
    # 38400 is never tried: the scan stops after 19200 none, where the devices answer.
    check(tried == [(9600, "odd"), (9600, "none"), (19200, "odd"), (19200, "none")], str(tried))
    seen = []
    for setting, _ in device.seen:
        if not seen or seen[-1] != setting:
            seen.append(setting)
    check(seen == [(9600, "odd", 1), (9600, "none", 1), (19200, "odd", 1), (19200, "none", 1)],
          f"the device saw {seen}")
    counts = [(s["found"], s["silent"], s["wrongCrc"], s["garbage"]) for s in summary["settings"]]
    check(counts == [(0, 0, 0, 3), (0, 2, 1, 0), (0, 3, 0, 0), (2, 1, 0, 0)], str(counts))
    devices = {o["station"]: o for o in objects if o.get("found") == "device"}
    check(sorted(devices) == [5, 6], run.stdout)
    five = devices.get(5, {}).get("identity", {})
    check((five.get("via"), five.get("vendor"), five.get("product"), five.get("revision")) ==
          ("0x2B/0x0E", "Fake Works", "FW-5", "1.0"), json.dumps(five))
    six = devices.get(6, {}).get("identity", {})
    check((six.get("via"), six.get("vendor"), six.get("product"), six.get("revision")) ==
          ("0x11", "Bench", "Relay 6", "2.1"), json.dumps(six))

    # No setting at which a device answers: the noise is the hint, and the exit status is 1.
    device = FakeDevice(link)
    try:
        run = tool("scan", "--port", link, "--baud", "9600", "--parity", "odd,even", "--stations", "4-6")
    finally:
        device.close()
    check(run.returncode == 1, f"scan with no device: exit {run.returncode}")
    check("setting       9600 baud, 8 data bits, odd parity, 1 stop bit: 3 tries, 0 devices, 0 silent, "
          "0 wrong CRC, 3 garbage" in run.stdout, run.stdout)
    # Even parity looks like none to the fake device, which answers station 5 there with a wrong CRC.
    check(run.stdout.splitlines()[-1] == "result        0 devices; noise at 2 settings hints at a device that "
                                         "talks at a setting not tried", run.stdout)


def group_tcp():
    """serve --tcp with unit ids 1, 7 and 42: exactly those answer."""
    port = free_port()
    log = os.path.join(ARGS.state, "scan_tcp.serve.log")
    serve = spawn([ARGS.rtuaddr, "serve", "--tcp", str(port), "--station", "1", "--station", "7",
                   "--station", "42"], log)
    wait_for(log, "serving", serve)
    run = tool("scan", "--tcp", f"127.0.0.1:{port}", "--stations", "1-50", "--json")
    objects = json_lines(run.stdout)
    check(run.returncode == 0, f"scan --tcp: exit {run.returncode}: {run.stderr}")
    check([o["station"] for o in objects if o.get("found") == "device"] == [1, 7, 42], run.stdout)
    check(objects[-1]["summary"] == "unit ids" and objects[-1]["tries"] == 50
          and objects[-1]["settings"][0]["silent"] == 47, json.dumps(objects[-1]))
    # A unit that answers after its try's turnaround is found late, as on a serial line: its
    # answer's transaction names the try, and it comes during the next unit's.
    slow_port = free_port()
    slow_log = os.path.join(ARGS.state, "scan_tcp_slow.serve.log")
    slow = spawn([ARGS.rtuaddr, "serve", "--tcp", str(slow_port), "--station", "3", "--delay", "80"], slow_log)
    wait_for(slow_log, "serving", slow)
    run = tool("scan", "--tcp", f"127.0.0.1:{slow_port}", "--stations", "1-12", "--turnaround", "20", "--json")
    late = [o for o in json_lines(run.stdout) if o.get("found") == "device"]
    check(run.returncode == 0 and [(o["station"], o.get("late")) for o in late] == [(3, True)], run.stdout)
    # On a terminal the progress bar goes to standard error: the unit id tried, the devices found
    # and the time left, written over in place; the answer on standard output stays as it is.
    master, slave = pty.openpty()
    try:
        done = subprocess.run([ARGS.rtuaddr, "scan", "--tcp", f"127.0.0.1:{port}", "--stations", "1-8"],
                              stdout=subprocess.PIPE, stderr=slave, timeout=60, text=True)
        os.close(slave)
        bar = b""
        while select.select([master], [], [], 0.5)[0]:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            bar += chunk
    finally:
        os.close(master)
    # It is drawn at most ten times a second, so which unit ids it shows depends on the times.
    check(re.search(rb"\r\[#*\.*\] unit id [2-8], [12] found, [0-9.]+ m?s left at most", bar) is not None,
          repr(bar[:300]))
    check("\r" not in done.stdout and "found         unit id 7: answers holding register 40001" in done.stdout,
          done.stdout)
    run = tool("scan", "--tcp", f"127.0.0.1:{port}", "--baud", "19200")
    check(run.returncode == 2 and "settings of a serial line" in run.stderr, run.stderr)


# What the libmodbus server's map with holes holds: (first, last) in the driver's notation.
HOLED_MAP = ["area,first,last", "coils,B1,B8", "coils,B13,B20", "discrete inputs,B10001,B10016",
             "input registers,W30001,W30004", "holding registers,W40001,W40010",
             "holding registers,W40016,W40030"]
AREAS = "W40001-W40200,W30001-W30100,B1-B100,B10001-B10100"


def check_map_scan(target_option, target, label):
    out = os.path.join(ARGS.state, f"scan_map_{label}.csv")
    out_map = os.path.join(ARGS.state, f"scan_map_{label}.map")
    run = tool("scan", "--map", "--station", "1", target_option, target, "--areas", AREAS,
               "--out", out, "--out-map", out_map)
    check(run.returncode == 0, f"scan --map ({label}): exit {run.returncode}: {run.stderr}")
    present = [line.split()[1:4] for line in run.stdout.splitlines() if line.startswith("present")]
    check(present == [["W40001", "to", "W40010:"], ["W40016", "to", "W40030:"], ["W30001", "to", "W30004:"],
                      ["B1", "to", "B8:"], ["B13", "to", "B20:"], ["B10001", "to", "B10016:"]],
          f"{label}: {run.stdout}")
    check("absent        W40011 to W40015: 5 holding registers, exception 02 (illegal data address)"
          in run.stdout, run.stdout)
    requests = [line for line in run.stdout.splitlines() if line.startswith("requests")]
    print(f"{label}: {requests}")
    with open(out_map) as f:
        check([line.strip() for line in f] == HOLED_MAP, f"{label}: the map file")
    lint = tool("lint", out)
    check(lint.returncode == 0 and lint.stdout.splitlines()[-1] == "61 addresses, 0 invalid, 0 warnings",
          f"lint of the draft: {lint.stdout}{lint.stderr}")
    return out


def group_map():
    """The libmodbus server's map with holes, over TCP and over a serial line: the exact ranges,
    and a draft tag list that lint takes and read reads back with the values the scan saw."""
    target = libmodbus_tcp("holes")
    draft = check_map_scan("--tcp", target, "tcp")
    with open(draft) as f:
        rows = [line.rstrip("\n").split(",") for line in f][1:]
    check(rows[0] == ["S1_W40001", "1@W40001", "INT", "100"] and ["S1_W40021", "1@W40021", "INT", "-2"] in rows
          and ["S1_B1", "1@B1", "BOOL", "1"] in rows and ["S1_B2", "1@B2", "BOOL", "0"] in rows, str(rows[:3]))
    read = tool("read", draft, "--tcp", target, "--json")
    check(read.returncode == 0, f"read of the draft: exit {read.returncode}: {read.stderr}")
    values = {o["name"]: int(o["values"][0]) for o in json_lines(read.stdout) if "name" in o and o.get("ok")}
    check(values == {row[0]: int(row[3]) for row in rows}, "read gives back the values of the draft")

    _, server_end, client_end = pty_pair(ARGS.state, "scan_map_rtu")
    log = os.path.join(ARGS.state, "scan_map_rtu.libmodbus.log")
    server = spawn([ARGS.server, "rtu", server_end, "1", "holes"], log)
    wait_for(log, "ready", server)
    check_map_scan("--port", client_end, "rtu")

    # The plan over the scan's map: the two runs of holding registers stay apart (a hole lies
    # between them), the registers of each run are joined.
    plan = tool("plan", "1@W40001", "1@W40009", "1@W40016", "1@W40030", "--device-map",
                os.path.join(ARGS.state, "scan_map_tcp.map"))
    check(plan.returncode == 0 and "station 1, 0x03 read holding registers, address 0, quantity 9" in plan.stdout
          and "address 15, quantity 1" in plan.stdout and "address 29, quantity 1" in plan.stdout
          and "(1 gap joined by the device map)" in plan.stdout, plan.stdout + plan.stderr)

    # read and poll take the same map: the libmodbus server refuses any read that touches its
    # hole (W40011 to W40015), so their answers show the joined plan stays within its ranges,
    # and their values are those of the plain plan.
    tags = ["1@W40001", "1@W40009", "1@W40016", "1@W40030"]
    tcp_map = os.path.join(ARGS.state, "scan_map_tcp.map")
    plain = tool("read", *tags, "--tcp", target, "--json")
    joined = tool("read", *tags, "--tcp", target, "--json", "--device-map", tcp_map)
    check(plain.returncode == 0 and joined.returncode == 0, joined.stdout + joined.stderr)
    values = lambda run: [(o["address"], o["values"]) for o in json_lines(run.stdout) if o.get("ok")]
    check(len(values(joined)) == 4 and values(joined) == values(plain), joined.stdout)
    poll = tool("poll", *tags, "--tcp", target, "--count", "1", "--interval", "0.1", "--device-map", tcp_map)
    check(poll.returncode == 0 and "1 good" in poll.stdout, poll.stdout + poll.stderr)
    both = tool("read", *tags, "--tcp", target, "--device-map", tcp_map, "--max-gap", "3")
    check(both.returncode == 2 and "give --device-map or --max-gap, not both" in both.stderr, both.stderr)
    missing = tool("poll", *tags, "--tcp", target, "--count", "1", "--device-map", os.path.join(ARGS.state, "none.map"))
    check(missing.returncode == 3, f"poll with a missing map: exit {missing.returncode}: {missing.stderr}")


def group_serve_map():
    """serve --map from a tag list with holes, on a pty: the scan finds exactly the list's ranges,
    and its draft tag list passes lint and reads back what serve holds."""
    source = os.path.join(ARGS.source, "tests", "device")
    _, server_end, client_end = pty_pair(ARGS.state, "scan_serve_map")
    log = os.path.join(ARGS.state, "scan_serve_map.serve.log")
    serve = spawn([ARGS.rtuaddr, "serve", "--port", server_end, "--station", "12",
                   "--map", os.path.join(source, "scan_map_tags.csv"),
                   "--values", os.path.join(source, "scan_map_values.csv")], log)
    wait_for(log, "serving", serve)
    out = os.path.join(ARGS.state, "scan_serve_map.csv")
    out_map = os.path.join(ARGS.state, "scan_serve_map.map")
    run = tool("scan", "--map", "--station", "12", "--port", client_end, "--areas",
               "W40001-W40100,W30001-W30050,B1-B50,B10001-B10050", "--out", out, "--out-map", out_map)
    check(run.returncode == 0, f"scan --map: exit {run.returncode}: {run.stderr}")
    present = [line for line in run.stdout.splitlines() if line.startswith("present")]
    check(present == ["present       W40001 to W40003: 3 holding registers",
                      "present       W40010 to W40012: 3 holding registers",
                      "present       W30001: 1 input register",
                      "present       B1 to B2: 2 coils",
                      "present       B5: 1 coil",
                      "present       B10001: 1 discrete input"], run.stdout)
    print([line for line in run.stdout.splitlines() if line.startswith("requests")])
    with open(out_map) as f:
        check(f.read() == "area,first,last\ncoils,B1,B2\ncoils,B5,B5\ndiscrete inputs,B10001,B10001\n"
                          "input registers,W30001,W30001\nholding registers,W40001,W40003\n"
                          "holding registers,W40010,W40012\n", "the map file")
    with open(out) as f:
        rows = [line.rstrip("\n").split(",") for line in f][1:]
    # -100000 is FFFE 7960 high word first; 2.5 is 4020 0000.
    check(rows == [["S12_W40001", "12@W40001", "INT", "7"], ["S12_W40002", "12@W40002", "INT", "-2"],
                   ["S12_W40003", "12@W40003", "INT", "31072"], ["S12_W40010", "12@W40010", "INT", "-5"],
                   ["S12_W40011", "12@W40011", "INT", "16416"], ["S12_W40012", "12@W40012", "INT", "0"],
                   ["S12_W30001", "12@W30001", "INT", "300"], ["S12_B1", "12@B1", "BOOL", "1"],
                   ["S12_B2", "12@B2", "BOOL", "0"], ["S12_B5", "12@B5", "BOOL", "1"],
                   ["S12_B10001", "12@B10001", "BOOL", "1"]], str(rows))
    lint = tool("lint", out)
    check(lint.returncode == 0 and lint.stdout.splitlines()[-1] == "11 addresses, 0 invalid, 0 warnings",
          lint.stdout + lint.stderr)
    read = tool("read", out, "--port", client_end, "--json")
    values = {o["name"]: int(o["values"][0]) for o in json_lines(read.stdout) if o.get("ok")}
    check(read.returncode == 0 and values == {row[0]: int(row[3]) for row in rows}, read.stdout + read.stderr)
    # --guess-types: 40011 and 40012 read as 2.5 in ABCD only, so they are drafted as one REAL, marked as a guess;
    # the neighbours that read as no plausible float (-2 beside 31072 is the int32 -100000) stay INT.
    guessed = os.path.join(ARGS.state, "scan_serve_map_guess.csv")
    run = tool("scan", "--map", "--station", "12", "--port", client_end, "--areas", "W40001-W40100,W30001-W30050",
               "--out", guessed, "--guess-types")
    check(run.returncode == 0, f"scan --map --guess-types: exit {run.returncode}: {run.stderr}")
    with open(guessed) as f:
        lines = f.read().splitlines()
    guess = "guess: two registers that read as a float in this order only"
    check(lines == ["Name,Address,Data Type,Value,Byte Order,Comment", "S12_W40001,12@W40001,INT,7,,",
                    "S12_W40002,12@W40002,INT,-2,,", "S12_W40003,12@W40003,INT,31072,,", "S12_W40010,12@W40010,INT,-5,,",
                    f"S12_W40011,12@W40011,REAL,2.5,ABCD,{guess}", "S12_W30001,12@W30001,INT,300,,"], str(lines))
    lint = tool("lint", guessed)
    read = tool("read", guessed, "--port", client_end, "--json")
    values = {o["name"]: o["values"][0] for o in json_lines(read.stdout) if o.get("ok")}
    check(lint.returncode == 0 and read.returncode == 0 and values.get("S12_W40011") == 2.5
          and values.get("S12_W40010") == -5, lint.stdout + read.stdout + read.stderr)


def group_identify():
    """--identify against serve --identity over TCP with several unit ids: 0x2B/0x0E, and 0x11
    from a serve that lacks 0x2B."""
    found = {}
    for label, extra in (("full", []), ("no2b", ["--no-function", "43"])):
        port = free_port()
        log = os.path.join(ARGS.state, f"scan_identify_{label}.serve.log")
        serve = spawn([ARGS.rtuaddr, "serve", "--tcp", str(port), "--station", "2", "--station", "9",
                       "--identity", "Acme;PX-100;1.2", *extra], log)
        wait_for(log, "serving", serve)
        run = tool("scan", "--tcp", f"127.0.0.1:{port}", "--stations", "1-10", "--identify", "--json")
        check(run.returncode == 0, f"scan --identify ({label}): exit {run.returncode}: {run.stderr}")
        found[label] = {o["station"]: o["identity"] for o in json_lines(run.stdout) if o.get("found") == "device"}
    for label, via in (("full", "0x2B/0x0E"), ("no2b", "0x11")):
        check(sorted(found[label]) == [2, 9], f"{label}: {found[label]}")
        for identity in found[label].values():
            check((identity["via"], identity["vendor"], identity["product"], identity["revision"]) ==
                  (via, "Acme", "PX-100", "1.2"), f"{label}: {identity}")


def group_map_holes():
    """Devices that answer their holes with exception 04 or with silence: the same edges, the
    reason shown; a bound on the requests leaves the rest unread, and says so."""
    target = libmodbus_tcp("failing")
    run = tool("scan", "--map", "--station", "1", "--tcp", target, "--areas", "W40001-W40040")
    check("hole          W40011 to W40015: 5 holding registers, exception 04 (device failure)"
          in run.stdout, run.stdout)
    check("present       W40016 to W40030: 15 holding registers" in run.stdout, run.stdout)

    target = libmodbus_tcp("silent")
    run = tool("scan", "--map", "--station", "1", "--tcp", target, "--areas", "W40001-W40040",
               "--timeout", "200")
    check("hole          W40011 to W40015: 5 holding registers, no answer within 200 ms: the device answers "
          "these holes with silence" in run.stdout, run.stdout)
    check("present       W40001 to W40010: 10 holding registers" in run.stdout, run.stdout)

    target = libmodbus_tcp("holes")
    run = tool("scan", "--map", "--station", "1", "--tcp", target, "--areas", "W40001-W40200",
               "--max-requests", "12", "--json")
    result = next(o for o in json_lines(run.stdout) if "spans" in o)
    states = [(s["start"], s["start"] + s["quantity"] - 1, s["state"]) for s in result["spans"]]
    check(result["requests"] == 12 and states[-1][2] == "notSearched", json.dumps(result))
    # Nothing the search did not read is called absent or present: every address it names
    # absent is absent, every one it names present is present, the rest is left unread.
    holding = [range(0, 10), range(15, 30)]
    for first, last, state in states:
        for address in range(first, last + 1):
            held = any(address in r for r in holding)
            check(state == "notSearched" or (state == "present") == held, f"{address}: {state}")
    check(all("max-requests 12" in s["reason"] for s in result["spans"] if s["state"] == "notSearched"),
          json.dumps(result))


FAKE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_device.py")


def fake_tcp(behaviour):
    """fake_device.py BEHAVIOUR on a free port of loopback."""
    port = free_port()
    log = os.path.join(ARGS.state, f"scan.fake.{behaviour}.log")
    device = spawn([sys.executable, FAKE, behaviour, "--tcp", str(port)], log)
    wait_for(log, "ready", device)
    return f"127.0.0.1:{port}"


def timed(*arguments):
    started = time.monotonic()
    run = tool(*arguments)
    return run, time.monotonic() - started


def group_keeps_word():
    """The scans keep the time they announce.  A map scan says its bound (its requests times the
    timeout) before it starts; a station that times out three times from the start is named as
    not answering, exit 1, long before the bound; a device that dribbles every answer stops the
    search at the bound; and the station scan's announced maximum holds against that device.
    These are the groups whose point is a time: each bound is checked with a margin of a second
    or more over what it promises, never the time itself."""
    port = free_port()
    log = os.path.join(ARGS.state, "keeps_word.serve.log")
    serve = spawn([ARGS.rtuaddr, "serve", "--tcp", str(port), "--station", "1"], log)
    wait_for(log, "serving", serve)
    run, elapsed = timed("scan", "--map", "--station", "9", "--tcp", f"127.0.0.1:{port}", "--timeout", "200")
    check(run.stdout.startswith("map") and "at most 10000 requests, at most 33 min 20 s if nothing answers"
          in run.stdout, "the map scan announces its bound: " + run.stdout)
    check(run.returncode == 1 and "rtuaddr: scan: station 9 does not answer (its first 3 requests, and the first "
          "item of each area, got no answer within 200 ms)" in run.stderr and elapsed < 3,
          f"a silent station: exit {run.returncode} in {elapsed:.1f} s: {run.stdout}{run.stderr}")
    run = tool("scan", "--map", "--station", "9", "--tcp", f"127.0.0.1:{port}", "--timeout", "200", "--json")
    objects = json_lines(run.stdout)
    check(len(objects) == 2 and objects[0]["maxMicroseconds"] == 10000 * 200000 and objects[0]["maxRequests"] == 10000
          and objects[1]["ok"] is False and "station 9 does not answer" in objects[1]["error"],
          "--json: the bound first, then the failure: " + run.stdout)
    run = tool("scan", "--map", "--station", "1", "--tcp", f"127.0.0.1:{port}", "--timeout", "200",
               "--areas", "W40001-W40100", "--json")
    spans = [o for o in json_lines(run.stdout) if "spans" in o]
    check(run.returncode == 0 and len(spans) == 1 and spans[0]["spans"][0]["state"] == "present",
          "a station that answers is mapped as before: " + run.stdout + run.stderr)

    dribbler = fake_tcp("dribble-later")
    run, elapsed = timed("scan", "--map", "--station", "1", "--tcp", dribbler, "--timeout", "100",
                         "--max-requests", "20", "--areas", "W40001-W40200,W30001-W30200")
    check(run.returncode == 1 and "the search stopped at its announced bound of 2.0 s" in run.stdout
          and elapsed < 2 + 2, f"a dribbling device: the map scan stops at its bound ({elapsed:.1f} s): {run.stdout}")
    run, elapsed = timed("scan", "--tcp", fake_tcp("dribble-fast"), "--stations", "1-3", "--json")
    summary = json_lines(run.stdout)[-1]
    promised = summary.get("maxMicroseconds", 0) / 1e6
    check(summary.get("summary") == "unit ids" and elapsed < promised + 1,
          f"the station scan keeps its maximum against a dribbling device: {elapsed:.1f} s against "
          f"{promised:.2f} s promised")


def group_scan_usage():
    for arguments, message in [
        (["scan"], "scan needs --port DEVICE, --tcp HOST[:PORT] or --rtu-over-tcp HOST[:PORT]"),
        (["scan", "--port", "x", "--baud", "9600,1234"], "--baud takes rates from"),
        (["scan", "--port", "x", "--stations", "0-3"], "--stations takes stations and ranges from 1 to 247"),
        (["scan", "--port", "x", "--probe", "W40001.3"], "--probe takes a register, coil or input"),
        (["scan", "--port", "x", "--map"], "scan --map needs --station N"),
        (["scan", "--port", "x", "--map", "--station", "1", "--baud", "9600,19200"], "talks at one setting"),
        (["scan", "--port", "x", "--map", "--station", "1", "--areas", "W40001-B5"], "--areas takes"),
        (["scan", "--port", "x", "--out", "a.csv"], "--out belongs to scan --map"),
        (["scan", "--port", "x", "--timeout", "100"], "waits for each try's frames and --turnaround"),
        (["scan", "--tcp", "h", "--map", "--station", "1", "--turnaround", "5"], "--turnaround belongs to the search"),
    ]:
        run = tool(*arguments)
        check(run.returncode == 2 and message in run.stderr, f"{arguments}: exit {run.returncode}: {run.stderr}")


def main():
    run_group(globals(), setup=lambda: os.makedirs(ARGS.state, exist_ok=True),
              cleanup=lambda: end_all([process.pid for process in SPAWNED]), server_required=True)


if __name__ == "__main__":
    main()
