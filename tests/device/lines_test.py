#!/usr/bin/env python3
"""A plant's lines in one run, the station in every output, and the request that exception 02
splits, against real peers: the libmodbus test server on a socat pty pair and on a TCP port, and
`rtuaddr serve` (over TCP, slow with --delay, or logging each request).  Each group starts and
ends its own peers.  Values, messages and the order of events are checked, never times.

  lines_test.py --group NAME --rtuaddr PATH --state DIR --source DIR --server PATH
"""
import csv
import json
import os
import re
import subprocess

from device_fixture import free_port, lines_of, next_line
from device_support import (ARGS, check, own_pty_pair, run_group, scratch_directory, terminal_output, tool,
                            written)


class Peer:
    """A server process of the group's own, ended on leaving: the libmodbus test server
    (rtu on a pty pair of its own, or tcp) or `rtuaddr serve --tcp`."""

    def __init__(self, command, ready, target, socat=None):
        self.socat = socat
        self.target = target
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                        start_new_session=True)
        self.lines = lines_of(self.process)
        self.banner = ""
        while (line := next_line(self.lines, 20)) and ready not in line:
            pass  # the ui's address on standard output and its log on standard error come in either order
        self.banner = line
        check(ready in self.banner, f"{command[0]} started")

    def __enter__(self):
        return self

    def __exit__(self, *_):
        for process in (self.process, self.socat):
            if process is not None and process.poll() is None:
                process.terminate()
                process.wait()

    def requests_seen(self):
        """The lines a `serve --log` printed so far (each request and its answer)."""
        seen = []
        while line := next_line(self.lines, 0.5):
            seen.append(line)
        return seen


def libmodbus(kind, *extra):
    if kind == "tcp":
        port = free_port()
        return Peer([ARGS.server, "tcp", str(port), *extra], "ready", f"tcp:127.0.0.1:{port}")
    socat, device, client = own_pty_pair("rtuaddr_lines_")
    return Peer([ARGS.server, "rtu", device, "1", *extra], "ready", client, socat)


def serve(*arguments, kind="tcp"):
    """`rtuaddr serve` over Modbus TCP, RTU over TCP (a serial device server) or a pty pair of its own."""
    if kind == "serial":
        socat, device, client = own_pty_pair("rtuaddr_lines_")
        return Peer([ARGS.rtuaddr, "serve", "--port", device, *arguments], "serving", client, socat)
    port = free_port()
    return Peer([ARGS.rtuaddr, "serve", f"--{kind}", str(port), *arguments], "serving", f"{kind}:127.0.0.1:{port}")


def values_file(text):
    return written(scratch_directory("rtuaddr_lines_"), "values.csv", "address,value,type\n" + text)


def csv_rows(text):
    return list(csv.DictReader(text.splitlines()))


def json_lines(text):
    return [json.loads(line) for line in text.splitlines() if line.strip()]


# The plant's list: link 1 is the libmodbus server (station 1: 1234 in 40001), link 2 the
# simulator with stations 1 and 2, each with its own W40001.
PLANT = ("Name,Link,Station,Address,Type\nBench,1,1,W40001,uint16\nNear,2,1,W40001,int16\n"
         "Far,2,2,W40001,int16\n")


def group_lines_usage():
    """--line as read, poll, write and ui take it: the usage errors, each before anything is
    opened, and a link of the list with no line."""
    tags = written(scratch_directory("rtuaddr_lines_"), "plant.csv", PLANT)
    cases = [
        (["read", "W40001", "--line", "/dev/x"], "--line takes N=CONNECTION, N a link from 0 to 255, not \"/dev/x\""),
        (["poll", "W40001", "--line", "256=/dev/x"], "--line takes N=CONNECTION, N a link from 0 to 255"),
        (["read", "W40001", "--line", "1=/dev/x", "--line", "1=/dev/y"], "--line 1 is given twice"),
        (["read", "W40001", "--line", "1=/dev/x", "--port", "/dev/y"],
         "give --line N=CONNECTION for each link, or --port, --tcp or --rtu-over-tcp for one line, not both"),
        (["read", "W40001", "--line", "1="], "--line 1 needs a serial device, tcp:HOST[:PORT] or rtu-over-tcp"),
        (["read", "W40001", "--line", "1=tcp:h:0"], "--line 1: the port must be a number from 1 to 65535, not \"0\""),
        (["read", "W40001", "--line", "1=tcp:"], "--line 1 needs a host (HOST or HOST:PORT)"),
        (["read", "W40001", "--line", "1=/dev/x,14400"], "--line 1: \"14400\" is no baud rate a line runs at"),
        (["read", "W40001", "--line", "1=/dev/x,19200,7E1"], "--line 1: the line's framing is 8N1, 8E1, 8O1"),
        (["read", "W40001", "--line", "1=/dev/x,19200,8E1,9"], "after the device come its baud rate and framing"),
        (["write", "W40001", "1", "--line", "1=rtu-over-tcp:"], "--line 1 needs a host (HOST or HOST:PORT)"),
        (["read", "W40001", "--line", "1=tcp:h", "--echo", "on"], "--line 1: --echo on: Modbus TCP carries no echo"),
        # The tags of a link without a line: refused, nothing opened (no such port is tried).
        (["read", tags, "--line", "1=/dev/no-such-port"],
         "the tags of link 2 have no line: give --line 2=CONNECTION"),
        (["poll", tags, "--line", "2=/dev/no-such-port"],
         "the tags of link 1 have no line: give --line 1=CONNECTION"),
        (["write", "--list", tags, "Near=1", "--line", "1=/dev/no-such-port"],
         "the tags of link 2 have no line: give --line 2=CONNECTION"),
        (["read", tags, "--port", "/dev/no-such-port"], "or give each link its line with --line N=CONNECTION"),
        # The broker's options are read for a run of several lines as for one, before any line opens.
        (["poll", tags, "--line", "1=/dev/no-such-port", "--line", "2=/dev/no-such-port", "--publish",
          "mqtt://127.0.0.1/p", "--publish-on", "often"], "--publish-on must be change or every"),
    ]
    for arguments, message in cases:
        result = tool(*arguments)
        check(result.returncode == 2 and message in result.stderr and "cannot open" not in result.stderr,
              f"{arguments}: {result.returncode} {result.stderr}")


def group_two_lines():
    """Link 1 on the libmodbus server over a pty, link 2 on the simulator over TCP, 1.5 s slow:
    read gets every tag from its own line, and poll polls the two side by side, the fast line's
    four polls done before the slow line's first answer."""
    values = values_file("W40001,11,int16\n2@W40001,22,int16\n")
    tags = written(scratch_directory("rtuaddr_lines_"), "plant.csv", PLANT)
    with libmodbus("rtu") as bench, serve("--station", "1", "--station", "2", "--values", values,
                                          "--delay", "1500") as slow:
        lines = ["--line", f"1={bench.target}", "--line", f"2={slow.target}", "--timeout", "4000"]
        result = tool("read", tags, *lines, "--csv")
        rows = {row["name"]: (row["link"], row["station"], row["value"]) for row in csv_rows(result.stdout)}
        check(result.returncode == 0 and rows == {"Bench": ("1", "1", "1234"), "Near": ("2", "1", "11"),
                                                  "Far": ("2", "2", "22")}, f"read over two lines: {result.stdout}"
              f"{result.stderr}")
        log = os.path.join(scratch_directory("rtuaddr_lines_"), "samples.csv")
        result = tool("poll", tags, *lines, "--count", "4", "--interval", "0.1", "--log", log, timeout=90)
        out = result.stdout
        check(result.returncode == 0 and "poll 1: Bench (1#1@W40001) = 1234" in out and
              "poll 1: Near (2#1@W40001) = 11" in out and "poll 1: Far (2#2@W40001) = 22" in out,
              f"poll's first values, each with its link and station: {out}{result.stderr}")
        check(re.search(r"^summary: line 1 \(.*\): 4 polls\n    line 1 request 1 \(station 1, 0x03 holding registers "
                        r"40001\): 4 good, 0 failed\n  line 2 \(127\.0\.0\.1:\d+\): 4 polls\n    line 2 request 1 "
                        r"\(station 1, .*\): 4 good, 0 failed\n    line 2 request 2 \(station 2, .*\): 4 good, 0 "
                        r"failed$", out, re.M), f"each line's own counts: {out}")
        with open(log) as f:
            logged = list(csv.DictReader(f))
        order = [row["link"] for row in logged]
        check(len(logged) == 4 + 8 and order[:4] == ["1"] * 4,
              f"the fast line's four polls are logged before the slow line's first: {order}")
        # write --list takes each named tag to its own line; every line is opened before a value is sent.
        result = tool("write", "--list", tags, "Bench=77", "Far=-6", *lines, "--verify", timeout=90)
        check(result.returncode == 0 and "wrote Bench=77 to holding register 40001 on station 1 of line 1 (0x06)" in
              result.stdout and "wrote Far=-6 to holding register 40001 on station 2 of line 2 (0x06)" in result.stdout
              and result.stdout.count("verified: ") == 2, f"write --list over two lines: {result.stdout}{result.stderr}")
        result = tool("read", tags, *lines, "--json")
        check([(o["name"], o["link"], o["station"], o["values"]) for o in json_lines(result.stdout)] ==
              [("Bench", 1, 1, [77]), ("Near", 2, 1, [11]), ("Far", 2, 2, [-6])], f"read back: {result.stdout}")
        result = tool("write", "--list", tags, "Bench=1", "Far=2", "--line", f"1={bench.target}", "--line",
                      "2=tcp:127.0.0.1:1", "--timeout", "500")
        check(result.returncode == 1 and "--line 2: cannot open 127.0.0.1:1" in result.stdout + result.stderr and
              "wrote" not in result.stdout, f"a line that cannot be opened stops the write: {result.stdout}"
              f"{result.stderr}")
        check(tool("read", tags, *lines, "--csv").stdout.count(",77,") == 1, "nothing was written on line 1")


def group_line_kinds():
    """Link 2's line of each connection kind beside link 1 on the libmodbus server over a pty with
    its settings: Modbus TCP, RTU over TCP to a serial device server whose adapter echoes, and a
    serial device; each reads its own stations' values."""
    values = values_file("W40001,11,int16\n2@W40001,22,int16\n")
    tags = written(scratch_directory("rtuaddr_lines_"), "plant.csv", PLANT)
    kinds = [("Modbus TCP", "tcp", []), ("RTU over TCP, echoing", "rtu-over-tcp", ["--echo"]),
             ("serial", "serial", [])]
    for what, kind, extra in kinds:
        with libmodbus("rtu") as bench, serve("--station", "1", "--station", "2", "--values", values, *extra,
                                              kind=kind) as plant:
            result = tool("read", tags, "--line", f"1={bench.target},9600,8E1", "--line", f"2={plant.target}",
                          "--csv")
            rows = [(r["link"], r["station"], r["value"], r["error"]) for r in csv_rows(result.stdout)]
            check(result.returncode == 0 and rows == [("1", "1", "1234", ""), ("2", "1", "11", ""),
                                                      ("2", "2", "22", "")],
                  f"{what}: {result.stdout}{result.stderr}")


def group_stations_apart():
    """Two stations' W40001 (and a third tag of one) told apart in every output: read's table,
    --json, --csv, poll's lines, --json and --log, and poll's view on a terminal."""
    values = values_file("W40001,11,int16\n2@W40001,22,int16\n")
    with serve("--station", "1", "--station", "2", "--values", values) as device:
        target = ["--tcp", device.target.removeprefix("tcp:")]
        tags = ["W40001", "2@W40001"]
        table = tool("read", *tags, *target).stdout.splitlines()
        check(table[0].split() == ["TIME", "STATION", "ADDRESS", "TYPE", "VALUE"] and
              table[1].split()[1:] == ["1", "W40001", "int16", "11"] and
              table[2].split()[1:] == ["2", "2@W40001", "int16", "22"], f"read's table: {table}")
        objects = json_lines(tool("read", *tags, *target, "--json").stdout)
        check([(o["station"], o["values"]) for o in objects] == [(1, [11]), (2, [22])] and
              all("link" not in o for o in objects), f"read --json: {objects}")
        rows = csv_rows(tool("read", *tags, *target, "--csv").stdout)
        check([(r["station"], r["address"], r["value"]) for r in rows] == [("1", "W40001", "11"),
                                                                          ("2", "2@W40001", "22")],
              f"read --csv: {rows}")
        # One station alone that is not 1: the address carries it.
        table = tool("read", "W40001", "--station", "2", *target).stdout.splitlines()
        check(table[0].split() == ["TIME", "ADDRESS", "TYPE", "VALUE"] and
              table[1].split()[1:] == ["2@W40001", "int16", "22"], f"one station 2: {table}")
        log = os.path.join(scratch_directory("rtuaddr_lines_"), "samples.csv")
        result = tool("poll", *tags, *target, "--count", "2", "--interval", "0.1", "--log", log)
        check("poll 1: 1@W40001 = 11" in result.stdout and "poll 1: 2@W40001 = 22" in result.stdout,
              f"poll's lines: {result.stdout}")
        with open(log) as f:
            logged = [(r["station"], r["address"], r["value"]) for r in csv.DictReader(f)]
        check(logged == [("1", "W40001", "11"), ("2", "2@W40001", "22")] * 2, f"poll --log: {logged}")
        objects = [o for o in json_lines(tool("poll", *tags, *target, "--count", "1", "--json").stdout)
                   if "address" in o]
        check([(o["station"], o["values"]) for o in objects] == [(1, [11]), (2, [22])], f"poll --json: {objects}")
        import pty
        master, slave = pty.openpty()
        poll = subprocess.Popen([ARGS.rtuaddr, "poll", *tags, *target, "--count", "1"], stdout=slave)
        os.close(slave)
        screen = terminal_output(poll, master).decode().replace("\r\n", "\n").split("\x1b[H\x1b[2J")[-1]
        rows = screen.split("\n")
        check(re.fullmatch(r"  \S+  station 1    W40001 = 11", rows[1]) and
              re.fullmatch(r"  \S+  station 2    2@W40001 = 22", rows[2]), f"poll's view: {rows}")


def group_absent_split():
    """W40099 W40100 W40101 against devices whose holding registers end at 40100: the libmodbus
    server (--holding 100, exception 02) over a pty and TCP, and the simulator answering 40101 with
    exception 03.  Only W40101 fails, named; poll says once that the plan was split and keeps it."""
    values = values_file("W40099,99,int16\nW40100,100,int16\n")
    peers = [("libmodbus RTU", lambda: libmodbus("rtu", "--holding", "100"), "0", "0", "02", "has no"),
             ("libmodbus TCP", lambda: libmodbus("tcp", "--holding", "100"), "0", "0", "02", "has no"),
             ("serve, exception 03", lambda: serve("--values", values, "--exception", "W40101=3"), "99", "100", "03",
              "refused the request for")]
    for kind, start, first, second, code, words in peers:
        with start() as device:
            target = (["--tcp", device.target.removeprefix("tcp:")] if device.target.startswith("tcp:")
                      else ["--port", device.target])
            result = tool("read", "W40099", "W40100", "W40101", *target, "--csv")
            rows = {r["address"]: (r["value"], r["error"]) for r in csv_rows(result.stdout)}
            check(result.returncode == 1 and rows.get("W40099") == (first, "") and rows.get("W40100") == (second, "")
                  and rows.get("W40101", ("", ""))[1] == f"the device {words} holding register 40101 (exception "
                  f"{code}, illegal data {'address' if code == '02' else 'value'})",
                  f"{kind}: only the absent tag fails: {result.stdout}{result.stderr}")
            result = tool("poll", "W40099", "W40100", "W40101", *target, "--count", "3", "--interval", "0.1")
            out = result.stdout
            check(result.returncode == 1 and out.count("was refused") == 1 and
                  f"poll 1: request 1 (station 1, 0x03 holding registers 40099 to 40101) was refused with exception "
                  f"{code}: the plan reads it from now on as 40099 to 40100, 40101" in out,
                  f"{kind}: poll says once that the plan was split: {out}")
            check("  request 1 (station 1, 0x03 holding registers 40099 to 40100): 3 good, 0 failed" in out and
                  "  request 2 (station 1, 0x03 holding registers 40101): 0 good, 3 failed" in out and
                  out.count(" failed: ") == 1, f"{kind}: the split kept for the next polls: {out}")
    # The JSON event, with the request as it was and its halves.
    with libmodbus("tcp", "--holding", "100") as device:
        events = json_lines(tool("poll", "W40099", "W40100", "W40101", "--tcp",
                                 device.target.removeprefix("tcp:"), "--count", "2", "--json").stdout)
        split = [e for e in events if e.get("event") == "split"]
        check(len(split) == 1 and split[0]["firstReference"] == 40099 and split[0]["lastReference"] == 40101 and
              split[0]["exception"] == 2 and split[0]["split"] == "40099 to 40100, 40101", f"poll --json: {events}")


def group_line_not_sent():
    """A list with a link no --line serves is refused before anything is sent: the simulator of
    the other link logs no request."""
    tags = written(scratch_directory("rtuaddr_lines_"), "plant.csv", PLANT)
    with serve("--station", "1", "--station", "2", "--log") as device:
        result = tool("read", tags, "--line", f"2={device.target}")
        check(result.returncode == 2 and "the tags of link 1 have no line: give --line 1=CONNECTION" in result.stderr
              and result.stdout == "", f"refused: {result.returncode} {result.stdout}{result.stderr}")
        check(device.requests_seen() == [], "nothing was sent to the line that was given")
        result = tool("read", tags, "--line", f"2={device.target}", "--link", "2", "--json")
        objects = json_lines(result.stdout)
        check(result.returncode == 0 and [(o["link"], o["station"], o["name"]) for o in objects] ==
              [(2, 1, "Near"), (2, 2, "Far")], f"--link 2 with its line: {result.stdout}{result.stderr}")
        check(len(device.requests_seen()) == 2, "the log shows the requests a read sends")


class Page(Peer):
    """`rtuaddr ui FILE ARGS... --no-browser` with its address and token, asked through its API."""

    def __init__(self, tags, *arguments):
        import urllib.parse
        super().__init__([ARGS.rtuaddr, "ui", tags, *arguments, "--no-browser"], "http://", "")
        url = urllib.parse.urlsplit(self.banner.strip())
        self.address = url.netloc
        self.token = urllib.parse.parse_qs(url.query).get("token", [""])[0]

    def get(self, path):
        import http.client
        connection = http.client.HTTPConnection(self.address, timeout=10)
        # The page's script sends the token in this header; a query or a cookie is no credential.
        connection.request("GET", path, headers={"X-Rtuaddr-Token": self.token})
        return connection.getresponse()

    def scans(self, count):
        """The first count scan events the page sends."""
        events = self.get("/api/events")
        found = []
        while len(found) < count and (line := events.fp.readline()):
            if line.startswith(b"data: ") and b'"scan"' in line:
                found.append(json.loads(line[6:]))
        return found


def group_ui_lines():
    """The page's device over two lines: its plan names each tag's link and station, and a scan
    reads every tag from its own line."""
    values = values_file("W40001,11,int16\n2@W40001,22,int16\n")
    tags = written(scratch_directory("rtuaddr_lines_"), "plant.csv", PLANT)
    with libmodbus("tcp") as bench, serve("--station", "1", "--station", "2", "--values", values) as plant:
        with Page(tags, "--line", f"1={bench.target}", "--line", f"2={plant.target}") as page:
            state = json.loads(page.get("/api/state").read())
            plan = state.get("plan", {})
            check([(t["name"], t.get("link"), t.get("station")) for t in plan.get("tags", [])] ==
                  [("Bench", 1, 1), ("Near", 2, 1), ("Far", 2, 2)] and
                  [(r["link"], r["station"]) for r in plan.get("requests", [])] == [(1, 1), (2, 1), (2, 2)],
                  f"the page's plan: {state}")
            scan = (page.scans(1) or [None])[0]
            shown = [t.get("values") for t in scan["tags"]] if scan else []
            check(shown == [["1234"], ["11"], ["22"]] and all(r["ok"] for r in scan["requests"]),
                  f"a scan of the two lines: {scan}")


def group_ui_split():
    """The page's device against holding registers that end at 40100: the first scan splits the
    request and hands the page its new plan; only W40101 fails, and the split is kept."""
    tags = written(scratch_directory("rtuaddr_lines_"), "absent.csv",
                   "Name,Address,Type\nA,W40099,int16\nB,W40100,int16\nC,W40101,int16\n")
    with libmodbus("tcp", "--holding", "100") as device:
        with Page(tags, "--tcp", device.target.removeprefix("tcp:"), "--interval", "0.2") as page:
            scans = page.scans(3)
            split = [s for s in scans if "plan" in s]
            check(len(scans) == 3 and len(split) == 1 and
                  [(r["firstReference"], r["lastReference"]) for r in split[0]["plan"]["requests"]] ==
                  [(40099, 40100), (40101, 40101)], f"the split plan, once: {scans}")
            last = scans[-1] if scans else {"tags": [], "requests": []}
            check([t.get("values", t.get("error")) for t in last["tags"]] ==
                  [["0"], ["0"], "the device has no holding register 40101 (exception 02, illegal data address)"]
                  and [r["ok"] for r in last["requests"]] == [True, False], f"only W40101 fails: {last}")


def group_ui_device_map():
    """ui --device-map: the page polls a sparse list in the plan that plan --device-map shows,
    across the gaps the device holds and never across one it lacks."""
    directory = scratch_directory("rtuaddr_lines_")
    tags = written(directory, "sparse.csv", "Name,Address,Type\nA,W40001,int16\nB,W40004,int16\nC,W40009,int16\n"
                   "D,W40030,int16\n")
    # The device holds 40001 to 40010 and 40030 alone: 40011 to 40029 is a hole.
    present = written(directory, "present.csv", "Name,Address,Type\n" +
                      "".join(f"R{n},W{n},int16\n" for n in [*range(40001, 40011), 40030]))
    device_map = written(directory, "device.map", "area,first,last\nholding registers,W40001,W40010\n"
                         "holding registers,W40030,W40030\n")
    values = values_file("W40001,1,int16\nW40004,4,int16\nW40009,9,int16\nW40030,30,int16\n")
    with serve("--map", present, "--values", values) as device:
        target = device.target.removeprefix("tcp:")
        for extra, requests in [([], 4), (["--device-map", device_map], 2)]:
            with Page(tags, "--tcp", target, *extra) as page:
                plan = json.loads(page.get("/api/state").read()).get("plan", {})
                shapes = [(r["firstReference"], r["lastReference"]) for r in plan.get("requests", [])]
                check(len(shapes) == requests, f"{extra}: the page's plan {shapes}")
                scan = (page.scans(1) or [None])[0]
                shown = [t.get("values") for t in scan["tags"]] if scan else []
                check(shown == [["1"], ["4"], ["9"], ["30"]] and all(r["ok"] for r in scan["requests"]),
                      f"{extra}: a scan over the plan: {scan}")


def main():
    run_group(globals(), server_required=True)


if __name__ == "__main__":
    main()
