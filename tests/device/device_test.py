#!/usr/bin/env python3
"""The tool against real Modbus peers: `rtuaddr serve` on a socat pty pair and on a TCP port,
Debian's mbpoll as an independent client, and a server on libmodbus's own slave API as an
independent server.  The peers are started by CTest fixtures (device_fixture.py); the tests
read the fixtures' state files.  Values and messages are checked, never times.

  device_test.py --group NAME --rtuaddr PATH --state DIR --source DIR
"""
import csv
import json
import math
import os
import re
import shlex
import socket
import struct
import subprocess

from device_fixture import free_port, lines_of, next_line
from device_support import ARGS, check, crc, device_file, run_group, state, tool

# What the simulator holds (tests/device/device_values.csv), as the tags of device_tags.csv read it.
EXPECTED = {
    "Coil1": [1], "Coil2": [0], "Input2": [1], "InReg": [-123], "InFloat": [12.5], "Hold": [42],
    "HoldBit0": [1], "HoldBit1": [0], "HoldBit15": [1], "Int32": [-100000], "Double": [3.25],
    "U64": [18446744073709551615], "Far": [-1], "Remote": [-7.25], "Third": [1],
}


def tags_file():
    return device_file("device_tags.csv")


def values_file():
    return device_file("device_values.csv")


# ---- the simulator's memory, computed here from the values file with Python's struct --------

def register_image():
    """(station, table, address) -> register or bit, table 0 coils, 1 inputs, 3 input registers, 4 holding."""
    image = {}
    formats = {"int16": ">h", "uint16": ">H", "int32": ">i", "uint32": ">I", "float": ">f",
               "int64": ">q", "uint64": ">Q", "double": ">d"}
    with open(values_file()) as f:
        rows = [row for row in csv.DictReader(line for line in f if not line.startswith("#"))]
    for row in rows:
        address, value, kind = row["address"], row["value"], row["type"]
        stations = [1, 2, 3]
        if "@" in address:
            station, address = address.split("@")
            stations = [int(station)]
        for station in stations:
            if address.startswith("B"):
                number = int(address[1:])
                table, offset = (0, number - 1) if number <= 10000 else (1, number - 10001)
                image[(station, table, offset)] = int(value)
                continue
            number, _, bit = address[1:].partition(".")
            number = int(number)
            table, offset = (4, number - 40001) if number >= 40001 else (3, number - 30001)
            if bit:
                old = image.get((station, table, offset), 0)
                image[(station, table, offset)] = old | (int(value) << int(bit))
                continue
            number_value = float(value) if kind in ("float", "double") else int(value)
            raw = struct.pack(formats[kind], number_value)
            for i in range(len(raw) // 2):
                image[(station, table, offset + i)] = struct.unpack(">H", raw[2 * i:2 * i + 2])[0]
    return image


def close(a, b):
    if isinstance(a, float) or isinstance(b, float):
        if math.isnan(float(a)) and math.isnan(float(b)):
            return True
        return math.isclose(float(a), float(b), rel_tol=1e-6)
    return a == b


# ---- groups ---------------------------------------------------------------------------------

def mbpoll_reads(command):
    """The values mbpoll printed: reference -> text."""
    result = subprocess.run(shlex.split(command), capture_output=True, text=True, timeout=30)
    values = {}
    for line in result.stdout.splitlines():
        if line.startswith("[") and "]:" in line:
            reference, _, value = line.partition("]:")
            values[int(reference[1:])] = value.strip()
    return result.returncode, values, result.stdout + result.stderr


def check_mbpoll_request(title, request, image):
    """Runs each mbpoll command of a planned request and checks every value it prints against
    the simulator's memory: registers and bits one by one, 32-bit values from their two words."""
    table = {1: 0, 2: 1, 3: 4, 4: 3}[request["function"]]
    for command in request["mbpoll"]:
        code, values, output = mbpoll_reads(command)
        check(code == 0 and values, f"{title}: {command} failed:\n{output}")
        words = shlex.split(command)
        kind = words[words.index("-t") + 1]
        for reference, text in values.items():
            offset = reference - 1
            if kind.endswith(":float") or kind.endswith(":int"):
                high, low = image.get((request["station"], table, offset), 0), image.get(
                    (request["station"], table, offset + 1), 0)
                if "-B" not in words:
                    high, low = low, high
                raw = struct.pack(">HH", high, low)
                expected = struct.unpack(">f" if kind.endswith(":float") else ">i", raw)[0]
                got = float(text) if kind.endswith(":float") else int(text)
            else:
                expected = image.get((request["station"], table, offset), 0)
                got = int(text.split()[0]) % 65536 if table >= 3 else int(text)
            check(close(got, expected), f"{title}: {command}: [{reference}] is {text}, serve holds {expected}")


def group_mbpoll_tcp():
    """The same over Modbus TCP: plan --tcp prints mbpoll commands that read serve on its port."""
    image = register_image()
    target = f"127.0.0.1:{state('tcp')['tcp']}"
    plan = json.loads(tool("plan", tags_file(), "--tcp", target, "--json").stdout)
    # Over TCP the plan names the host, counts the MBAP header (7 bytes) and the PDU, and has no
    # serial line and no times.
    check(plan["tcp"] == {"host": "127.0.0.1", "port": state("tcp")["tcp"]} and "serial" not in plan
          and "scanMicroseconds" not in plan, f"plan --tcp --json: {plan}")
    for request in plan["requests"]:
        data = 2 * request["quantity"] if request["function"] >= 3 else (request["quantity"] + 7) // 8
        check(request["requestBytes"] == 12 and request["responseBytes"] == 9 + data
              and "microseconds" not in request, f"plan --tcp request bytes: {request}")
    for request in plan["requests"]:
        for command in request["mbpoll"]:
            check(" -m tcp -p " in command, f"a TCP command: {command}")
        check_mbpoll_request("plan --tcp", request, image)


def group_mbpoll():
    """mbpoll, run with exactly the arguments that plan prints, reads what serve holds."""
    image = register_image()
    port = state("rtu")["port"]
    example = os.path.join(ARGS.source, "examples", "tags.csv")
    cases = [
        ("the tag list", [tags_file()]),
        ("the example tag list, whose invalid tags are not read", [example, "--link", "0"]),
        ("a read split at the register limit", ["W40001", "--count", "130", "--type", "uint16"]),
        ("a read split at --max-bits", ["B1", "--count", "20", "--max-bits", "8"]),
        ("register bits across two registers", ["W40001.15", "--count", "3"]),
        ("low word first", ["W40003", "--type", "int32", "--word-order", "low-first"]),
    ]
    for title, arguments in cases:
        planned = tool("plan", *arguments, "--port", port, "--json")
        check(planned.returncode == (1 if example in arguments else 0),
              f"{title}: plan exit {planned.returncode}: {planned.stderr}")
        plan = json.loads(planned.stdout)
        check(len(plan["requests"]) > 0, f"{title}: no requests")
        for request in plan["requests"]:
            check_mbpoll_request(title, request, image)
    # serve answers exception 02 just past the end of each data area.
    for table, reference in [("0", 10001), ("1", 10001), ("3", 10001), ("4", 25536)]:
        result = subprocess.run(["mbpoll", "-m", "rtu", "-b", "9600", "-P", "even", "-d", "8", "-s", "1", "-a", "1",
                                 "-t", table, "-r", str(reference), "-1", port],
                                capture_output=True, text=True, timeout=30)
        check(result.returncode != 0 and "Illegal data address" in result.stderr,
              f"-t {table} -r {reference} past the area: {result.stdout}{result.stderr}")
    # The split requests stay within the limits and cover every register asked for.
    plan = json.loads(tool("plan", "W40001", "--count", "130", "--type", "uint16", "--json").stdout)
    check([(r["start"], r["quantity"]) for r in plan["requests"]] == [(0, 125), (125, 5)],
          f"split at 125 registers: {plan['requests']}")


def read_values(arguments):
    result = tool("read", tags_file(), *arguments, "--json")
    lines = [json.loads(line) for line in result.stdout.splitlines()]
    return result, {line["name"]: line for line in lines}


def check_tag_values(title, result, tags):
    check(result.returncode == 0, f"{title}: exit {result.returncode}: {result.stderr}")
    for name, expected in EXPECTED.items():
        tag = tags.get(name)
        check(tag is not None and tag["ok"], f"{title}: {name} not read: {tag}")
        if tag and tag["ok"]:
            got = [int(v) if isinstance(v, bool) else v for v in tag["values"]]
            check(len(got) == 1 and close(got[0], expected[0]), f"{title}: {name} is {got}, expected {expected}")


def group_read_rtu():
    result, tags = read_values(["--port", state("rtu")["port"]])
    check_tag_values("read over RTU", result, tags)
    # The table and the CSV say the same.
    table = tool("read", "W40003", "--type", "int32", "2@W40001", "--port", state("rtu")["port"])
    check(table.returncode == 0 and "-100000" in table.stdout, f"table: {table.stdout}{table.stderr}")
    out = tool("read", "W40003", "--type", "int32", "--csv", "--port", state("rtu")["port"])
    lines = out.stdout.splitlines()
    # Each row ends with the time its answer came, ISO 8601 with milliseconds and the offset.
    check(len(lines) == 2 and lines[0] == "name,station,address,type,value,error,time" and
          re.fullmatch(r",1,W40003,int32,-100000,,\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d", lines[1]),
          f"csv: {out.stdout}")
    # --raw adds the registers in hex: -100000 is FFFE 7960, high word first.
    out = tool("read", "W40003", "--type", "int32", "--raw", "--csv", "--port", state("rtu")["port"])
    check(out.stdout.splitlines()[1].endswith(",FFFE 7960"), f"--raw: {out.stdout}")
    out = tool("read", "W40003", "--type", "int32", "--raw", "--byte-order", "CDAB", "--json", "--port",
               state("rtu")["port"])
    check('"values":[2036400126],"raw":["FFFE","7960"],"time":"' in out.stdout, f"--raw --json: {out.stdout}")


def group_read_tcp():
    port = state("tcp")["tcp"]
    # Another client holds its connection open, as an HMI does: the read is still answered.
    with socket.create_connection(("127.0.0.1", port)) as hmi:
        result, tags = read_values(["--tcp", f"127.0.0.1:{port}", "--timeout", "2000"])
        check_tag_values("read over TCP beside another client", result, tags)
        # The other client is answered too: read holding register 0 of station 2 (-7.25's high word).
        hmi.sendall(bytes([0, 7, 0, 0, 0, 6, 2, 3, 0, 0, 0, 1]))
        answer = hmi.recv(64)
        check(answer == bytes([0, 7, 0, 0, 0, 5, 2, 3, 2, 0xC0, 0xE8]), f"the other client's answer: {answer.hex()}")
    # A host name is resolved, and an address may be written in brackets before its port.
    for host in ["localhost", "[127.0.0.1]"]:
        result = tool("read", "W40001", "--type", "uint16", "--csv", "--tcp", f"{host}:{port}")
        check(result.returncode == 0 and ",W40001,uint16,42," in result.stdout,
              f"--tcp {host}:{port}: {result.stdout}{result.stderr}")
    result = tool("read", "249@W40001", "W40001", "--type", "uint16", "--csv", "--tcp", f"127.0.0.1:{port}")
    check(result.returncode == 1 and ",W40001,uint16,42," in result.stdout
          and "nothing sent to station 249: Modbus TCP sends unit ids 0 to 247 and 255" in result.stdout,
          f"read of unit 249 over TCP: {result.stdout}{result.stderr}")
    result = tool("read", "W40001", "--tcp", "[::1]:1", "--timeout", "300")
    check(result.returncode == 1 and "cannot open [::1]:1: " in result.stderr, f"--tcp [::1]:1: {result.stderr}")


def group_write():
    """Every write function against serve, read back; refusals before anything is sent."""
    port = state("rtu")["port"]
    cases = [
        ("coil 0x05", ["B105", "1"], "(0x05)", "1"),
        ("holding register 0x06", ["W40250", "-2", "--type", "int16"], "(0x06)", "-2"),
        ("float 0x10", ["W40251", "-1.5", "--type", "float"], "(0x10)", "-1.5"),
        ("uint64 0x10", ["W40253", "18446744073709551615", "--type", "uint64"], "(0x10)", "18446744073709551615"),
        ("register bit 0x16", ["W40002.1", "1"], "(0x16)", "1"),
        ("station 2", ["2@W40260", "77", "--type", "uint16"], "(0x06)", "77"),
    ]
    for title, arguments, function, value in cases:
        result = tool("write", *arguments, "--port", port, "--verify")
        check(result.returncode == 0 and function in result.stdout and f"holds {value}" in result.stdout,
              f"{title}: {result.stdout}{result.stderr}")
    # The mask write left the register's other bits (0 and 15) as they were.
    result = tool("read", "W40002", "--type", "uint16", "--csv", "--port", port)
    check(",W40002,uint16,32771," in result.stdout, f"mask write kept the other bits: {result.stdout}")
    tool("write", "W40002.1", "0", "--port", port)
    refusals = [
        (["B10001", "1"], "discrete inputs are read-only"),
        (["W30001", "5"], "input registers are read-only"),
        (["W30001.2", "1"], "bits of input registers are read-only"),
        (["W40270", "40000", "--type", "int16"], "40000 is outside the range of int16 (-32768 to 32767)"),
        (["W40270", "-1", "--type", "uint16"], "-1 is outside the range of uint16 (0 to 65535)"),
        (["B6", "2"], "a bool is 0 or 1"),
        (["0@W40270", "1"], "station 0 is the broadcast address: every device on the line would take the write "
                            "and none would answer; nothing is written"),
        (["255@W40270", "1"], "station 255 is outside 1 to 247, the stations a Modbus RTU master polls; "
                              "nothing is written"),
        (["W65535", "1", "--type", "float"], "past the last holding register"),
    ]
    for arguments, message in refusals:
        result = tool("write", *arguments, "--port", port)
        check(result.returncode == 1 and message in result.stderr, f"write {arguments}: {result.stderr}")
        # With --json the refusal is the one object on standard output.
        result = tool("write", *arguments, "--port", port, "--json")
        answer = json.loads(result.stdout) if result.stdout.strip() else {}
        check(result.returncode == 1 and answer.get("ok") is False and message in answer.get("error", ""),
              f"write {arguments} --json: {result.stdout}{result.stderr}")
    # A write and its read-back as one JSON object; a station that does not answer.
    result = tool("write", "W40280", "-3.5", "--type", "float", "--port", port, "--verify", "--json")
    answer = json.loads(result.stdout)
    check(result.returncode == 0 and answer["ok"] and answer["sent"] and answer["function"] == 0x10
          and answer["reference"] == "40280" and answer["readBack"] == "-3.5" and answer["verified"],
          f"write --json --verify: {result.stdout}{result.stderr}")
    result = tool("write", "9@W40280", "1", "--port", port, "--timeout", "200", "--json")
    answer = json.loads(result.stdout)
    check(result.returncode == 1 and answer["sent"] and not answer["ok"]
          and answer["error"] == "no answer from station 9 within 200 ms (timeout)", f"silent station --json: {answer}")
    result = tool("read", "W40001", "--port", "/dev/no-such-port", "--json")
    answer = json.loads(result.stdout)
    check(result.returncode == 1 and not answer["ok"] and "cannot open /dev/no-such-port" in answer["error"],
          f"read --json on a missing port: {result.stdout}{result.stderr}")
    # Nothing was sent for the refused value.
    result = tool("read", "W40270", "--csv", "--port", port)
    check(",W40270,int16,0," in result.stdout, f"a refused write sent nothing: {result.stdout}")


def group_dry_run():
    """--dry-run prints the frame and needs no device; the CRC is computed here independently."""
    cases = [
        (["W40001", "42"], bytes([1, 0x06, 0, 0, 0, 42])),
        (["B17", "1", "--station", "5"], bytes([5, 0x05, 0, 16, 0xFF, 0])),
        (["W40002.3", "1"], bytes([1, 0x16, 0, 1, 0xFF, 0xF7, 0, 0x08])),
        (["W40010", "1.5", "--type", "float"], bytes([1, 0x10, 0, 9, 0, 2, 4, 0x3F, 0xC0, 0, 0])),
        (["W40010", "1.5", "--type", "float", "--word-order", "low-first"],
         bytes([1, 0x10, 0, 9, 0, 2, 4, 0, 0, 0x3F, 0xC0])),
    ]
    # Over TCP the station is the unit id: 0 to 247 and 255 are sent, as read sends them.
    for station in (0, 1, 247, 255):
        result = tool("write", f"{station}@W40001", "42", "--tcp", "h", "--dry-run", "--json")
        answer = json.loads(result.stdout) if result.stdout.strip() else {}
        expected = " ".join(f"{b:02X}" for b in bytes([0, 1, 0, 0, 0, 6, station, 0x06, 0, 0, 0, 42]))
        check(result.returncode == 0 and answer.get("tcpFrame") == expected, f"dry run to unit {station} over TCP: "
              f"{result.stdout}{result.stderr}")
    for station, tcp, message in [
            (248, True, "unit id 248 is outside 0 to 247 and 255, the unit ids Modbus TCP sends; nothing is written"),
            (254, True, "unit id 254 is outside 0 to 247 and 255, the unit ids Modbus TCP sends; nothing is written"),
            (0, False, "station 0 is the broadcast address: every device on the line would take the write"),
            (248, False, "station 248 is outside 1 to 247, the stations a Modbus RTU master polls"),
            (255, False, "station 255 is outside 1 to 247, the stations a Modbus RTU master polls")]:
        result = tool("write", f"{station}@W40001", "42", "--dry-run", *(["--tcp", "h"] if tcp else []))
        check(result.returncode == 1 and message in result.stderr and result.stdout == "",
              f"dry run to station {station}, tcp {tcp}: {result.stdout}{result.stderr}")
    for arguments, frame in cases:
        result = tool("write", *arguments, "--dry-run")
        expected = " ".join(f"{b:02X}" for b in frame + crc(frame))
        check(result.returncode == 0 and f"rtu frame     {expected}\n" in result.stdout,
              f"dry run {arguments}: {result.stdout}{result.stderr}, expected {expected}")
        result = tool("write", *arguments, "--dry-run", "--json")
        answer = json.loads(result.stdout)
        check(result.returncode == 0 and answer["rtuFrame"] == expected and answer["sent"] is False
              and answer["station"] == frame[0] and answer["function"] == frame[1],
              f"dry run {arguments} --json: {result.stdout}{result.stderr}")


def group_stations():
    """A request to a station that read sends nothing to has no mbpoll command and no time in the
    scan; the station still gets its warning."""
    plan = json.loads(tool("plan", "0@W40001", "248@W40001", "255@B1", "W40001", "--json").stdout)
    sent = [(r["station"], r["sent"], len(r["mbpoll"])) for r in plan["requests"]]
    check(sent == [(0, False, 0), (1, True, 1), (248, False, 0), (255, False, 0)], f"sent on RTU: {sent}")
    check(plan["scanMicroseconds"] == plan["requests"][1]["microseconds"], f"scan of station 1 only: {plan}")
    check(len(plan["warnings"]) == 3, f"warnings: {plan['warnings']}")
    text = tool("plan", "0@W40001", "W40001").stdout
    check("  not sent    no device answers station 0 on a serial line" in text and "scan          1 request," in text,
          f"plan text: {text}")
    plan = json.loads(tool("plan", "0@W40001", "248@W40001", "255@B1", "--tcp", "h", "--json").stdout)
    sent = [(r["station"], r["sent"], len(r["mbpoll"])) for r in plan["requests"]]
    check(sent == [(0, True, 1), (248, False, 0), (255, True, 1)], f"sent over TCP: {sent}")
    # Over TCP the warnings speak of unit ids: 255 gets none, 0 is a gateway's broadcast.
    warnings = {w["address"]: w["message"] for w in plan["warnings"]}
    check(warnings == {
        "0@W40001": "unit id 0 is the broadcast address of a Modbus TCP gateway's serial line: only a device "
                    "addressed by IP answers it",
        "248@W40001": "unit id 248 is outside 0 to 247 and 255, the unit ids Modbus TCP sends"},
        f"warnings over TCP: {plan['warnings']}")
    # The text shows the TCP bytes and a scan line without a time; the serial form keeps its time.
    text = tool("plan", "W40001", "--count", "2", "--tcp", "plc1:1502").stdout
    check("  wire        12 + 13 bytes (MBAP header and PDU)\n" in text and text.endswith(
        "scan          1 request to plc1:1502 over Modbus TCP: the time depends on the network and the device\n")
        and " ms" not in text, f"plan --tcp text: {text}")
    text = tool("plan", "W40001", "--count", "2", "--port", "/dev/ttyS0").stdout
    check("  wire        8 + 9 bytes, 27.5 ms\n" in text and "frames 19.5 ms + silence 8.0 ms" in text,
          f"plan --port text: {text}")
    encoded = json.loads(tool("encode", "0@W40001", "--json").stdout)["modbus"]
    check(encoded["mbpoll"] == "" and encoded["requests"][0]["mbpoll"] == [] and "broadcast" in encoded["warning"],
          f"encode of station 0: {encoded}")


def group_serve_json():
    """serve --log --json logs each request and its answer as one JSON object a line."""
    port = free_port()
    serve = subprocess.Popen([ARGS.rtuaddr, "serve", "--tcp", str(port), "--station", "1", "--station", "2",
                              "--log", "--json"], stdout=subprocess.PIPE, text=True)
    lines = lines_of(serve)
    try:
        line = next_line(lines)
        banner = json.loads(line) if line else None
        check(banner == {"serving": [1, 2], "on": f"127.0.0.1:{port}"}, f"serve --json banner: {banner}")
        tool("read", "W40001", "--count", "2", "3@B1", "--tcp", f"127.0.0.1:{port}", "--timeout", "200")
        subprocess.run(["mbpoll", "-m", "tcp", "-p", str(port), "-a", "2", "-t", "4", "-r", "25536", "-1", "-o", "1",
                        "127.0.0.1"], capture_output=True, timeout=30)
        logged = [json.loads(line) for line in (next_line(lines) for _ in range(3)) if line]
        check(sorted((line["station"], line["request"], line["answer"]) for line in logged) == [
            (1, "0x03 holding registers 40001 to 40002", "answered"),
            (2, "0x03 holding registers 65536", "exception 02 (illegal data address)"),
            (3, "0x01 coils 1 to 2", "not served, no answer")], f"serve --json log: {logged}")
    finally:
        serve.terminate()
        serve.wait()


def group_serve_host_name():
    """serve --tcp with a host name listens where the name resolves, and the banner names the address bound."""
    port = free_port()
    serve = subprocess.Popen([ARGS.rtuaddr, "serve", "--tcp", f"localhost:{port}"], stdout=subprocess.PIPE, text=True)
    lines = lines_of(serve)
    try:
        banner = next_line(lines)
        check(banner in (f"serving station 1 on 127.0.0.1:{port}\n", f"serving station 1 on [::1]:{port}\n"),
              f"serve --tcp localhost banner: {banner!r}")
        result = tool("read", "W40001", "--tcp", f"localhost:{port}", "--timeout", "2000", "--csv")
        check(result.returncode == 0 and result.stdout.splitlines()[-1].rsplit(",", 1)[0] == ",1,W40001,int16,0,",
              f"read from serve --tcp localhost: {result.stdout}{result.stderr}")
    finally:
        serve.terminate()
        serve.wait()


def group_usage():
    """Usage errors of the device commands: exit 2 with the reason, before anything is opened."""
    cases = [
        (["read", "W40001"], "read: give the device with --port DEVICE, --tcp HOST[:PORT] or --rtu-over-tcp HOST[:PORT]"),
        (["read", "W40001", "--port", "/dev/x", "--tcp", "h"], "give --port or --tcp, not both"),
        (["read", "W40001", "--tcp", "h:0"], "--tcp: the port must be a number from 1 to 65535, not \"0\""),
        (["read", "W40001", "--tcp", "h", "--json", "--csv"], "give --json or --csv, not both"),
        (["read", "W40001", "--tcp", "h", "--word-order", "middle"],
         "--word-order must be high-first or low-first, not \"middle\""),
        (["plan", "W40001", "--parity", "mark"], "--parity must be none, even or odd, not \"mark\""),
        (["plan", "W40001", "--max-registers", "126"], "--max-registers must be a number from 1 to 125, not \"126\""),
        (["plan", "B1", "--max-bits", "2001"], "--max-bits must be a number from 1 to 2000, not \"2001\""),
        (["plan", "W40001", "--type", "text"], '--type: unknown data type "text"'),
        (["plan", "W40001", "--type", "string"], "--type: a string needs its length: string[N]"),
        (["plan", "W40001", "--type", "int16[2]", "--count", "3"], "--type int16[2] and --count 3 give two counts"),
        (["read", "W40001", "--tcp", "h", "--byte-order", "ABDC"], '--byte-order must be ABCD, BADC, CDAB or DCBA, not "ABDC"'),
        (["read", "W40001", "--tcp", "h", "--byte-order", "BADC", "--word-order", "low-first"],
         "give --byte-order or --word-order, not both"),
        (["plan", "W40001", "--tcp", "h", "--turnaround", "5"],
         "--turnaround counts in the scan time of a serial line; plan --tcp shows no scan time"),
        # Rates that libmodbus would quietly run at 9600 baud, or that mbpoll refuses.
        (["plan", "W40001", "--baud", "14400"], '--baud must be one of 1200, 2400, 4800, 9600, 19200, 38400, 57600, '
                                                '115200, 230400, 460800, 500000, 921600, not "14400"'),
        (["read", "W40001", "--port", "/dev/x", "--baud", "300"], '--baud must be one of 1200, '),
        (["serve", "--port", "/dev/x", "--baud", "1000000"], '--baud must be one of 1200, '),
        (["poll", "W40001", "--interval", "0", "--tcp", "h"], "poll: --interval SECONDS must be a number from 0.01 to 86400"),
        (["write", "W40001", "1"], "write: give the device with --port DEVICE, --tcp HOST[:PORT] or --rtu-over-tcp "
         "HOST[:PORT] or a --line N=CONNECTION for each link, or --dry-run"),
        (["serve"], "serve: give --port DEVICE, --tcp [ADDRESS:]PORT or --rtu-over-tcp [ADDRESS:]PORT"),
        (["serve", "--port", "/dev/x", "--station", "248"], "--station must be a number from 1 to 247, not \"248\""),
        (["serve", "--tcp", "1502", "--station", "256"], "--station must be a number from 0 to 255, not \"256\""),
        (["serve", "--port", "/dev/x", "--any-unit"], "--any-unit is for Modbus TCP"),
        (["serve", "--tcp", "010.0.0.1:1502"], "--tcp takes an IPv4 address as four decimal numbers"),
        (["serve", "--tcp", "127.1:1502"], "--tcp takes an IPv4 address as four decimal numbers"),
        (["serve", "--tcp", "0x7f.0.0.1:1502"], "--tcp takes an IPv4 address as four decimal numbers"),
        (["serve", "--tcp", "1502", "--max-connections", "0"], "--max-connections must be a number from 1"),
        (["serve", "--tcp", "1502", "--exception", "W40001"], "--exception must be ADDRESS=CODE"),
        (["serve", "--tcp", "1502", "--no-function", "0x16"], "--no-function must be a number from 1 to 127"),
        (["serve", "--tcp", "70000"], "--tcp must be [ADDRESS:]PORT with a port from 1 to 65535"),
        # The echo and RTU over TCP.
        (["read", "W40001", "--port", "/dev/x", "--echo", "maybe"], '--echo must be auto, on or off, not "maybe"'),
        (["read", "W40001", "--tcp", "h", "--echo", "on"], "--echo on: Modbus TCP carries no echo"),
        (["read", "W40001", "--tcp", "h", "--rtu-over-tcp", "h"], "give one of --port, --tcp and --rtu-over-tcp"),
        (["read", "W40001", "--rtu-over-tcp", "h:99999"],
         '--rtu-over-tcp: the port must be a number from 1 to 65535, not "99999"'),
        (["write", "W40001", "1", "--rtu-over-tcp", ":502"], "--rtu-over-tcp needs a host (HOST or HOST:PORT)"),
        (["serve", "--rtu-over-tcp", "0"], "--rtu-over-tcp must be [ADDRESS:]PORT with a port from 1 to 65535"),
        (["serve", "--rtu-over-tcp", "1502", "--tcp", "1503"], "serve: give --port DEVICE, --tcp [ADDRESS:]PORT or"),
        (["serve", "--rtu-over-tcp", "1502", "--station", "0"], "--station must be a number from 1 to 247"),
        (["serve", "--tcp", "1502", "--echo"], "--echo plays an echoing serial line: --port or --rtu-over-tcp"),
        (["poll", "W40001", "--interval", "1", "--count", "0", "--tcp", "h"],
         '--count must be a number from 1 to 2147483647, not "0"'),
    ]
    for arguments, message in cases:
        result = tool(*arguments)
        # Under --json a usage error is a JSON object on standard output.
        shown = json.loads(result.stdout)["message"] if "--json" in arguments else result.stderr
        check(result.returncode == 2 and message in shown, f"{arguments}: {result.returncode} {result.stderr}")
    # poll's --count counts polls, past the 1,000,000 values an address may count: the poll starts.
    result = tool("poll", "W40001", "--interval", "1", "--count", "2000000", "--tcp", "127.0.0.1:1",
                  "--timeout", "100")
    check(result.returncode == 1 and "cannot open 127.0.0.1:1" in result.stderr,
          f"poll --count 2000000: {result.returncode} {result.stderr}")
    # A tag list that cannot be opened is a file error, with the system's reason.
    result = tool("plan", "missing.csv")
    check(result.returncode == 3 and "missing.csv: cannot open: No such file or directory" in result.stderr,
          f"plan missing.csv: {result.returncode} {result.stderr}")
    # Under --json, read and poll tell a link that cannot be opened, or a tag list that cannot be
    # read, as one object, with the status of the plain form.
    result = tool("plan", "missing.csv", "--json")
    answer = json.loads(result.stdout)
    check(result.returncode == 3 and answer["command"] == "plan" and answer["ok"] is False
          and "missing.csv: cannot open: No such file or directory" in answer["error"],
          f"plan --json missing.csv: {result.returncode} {result.stdout}{result.stderr}")
    for command, extra in (("read", []), ("poll", ["--interval", "1"])):
        for what, status, message in ((["W40001"], 1, "cannot open /dev/no-such-port"),
                                      (["missing.csv"], 3, "missing.csv: cannot open: No such file or directory")):
            result = tool(command, *what, *extra, "--port", "/dev/no-such-port", "--json")
            answer = json.loads(result.stdout)
            check(result.returncode == status and answer["command"] == command and answer["ok"] is False
                  and message in answer["error"] and result.stderr == "",
                  f"{command} --json {what}: {result.returncode} {result.stdout}{result.stderr}")


def group_poll():
    port = state("rtu")["port"]
    result = tool("poll", "W40001", "B1", "9@W40001", "--type", "uint16", "--interval", "0.1", "--count", "3",
                  "--timeout", "200", "--port", port)
    out = result.stdout
    check(result.returncode == 1, f"poll with a silent station exits 1: {result.returncode}")
    # Two stations: the address carries its station in poll's lines.
    check("poll 1: 1@W40001 = 42" in out, f"first values: {out}")
    check(out.count("W40001 = ") == 1, f"an unchanged value is printed once: {out}")
    check("no answer from station 9 within 200 ms (timeout)" in out, f"the silent station: {out}")
    check("summary: 3 polls" in out and "3 good, 0 failed" in out and "0 good, 3 failed" in out,
          f"summary: {out}")
    # The same as JSON lines: the first values, the silent station's failure once, the summary.
    result = tool("poll", "W40001", "B1", "9@W40001", "--type", "uint16", "--interval", "0.1", "--count", "3",
                  "--timeout", "200", "--port", port, "--json")
    lines = [json.loads(line) for line in result.stdout.splitlines()]
    values = {line["address"]: line.get("values", line.get("error")) for line in lines if "address" in line}
    failures = [line for line in lines if line.get("ok") is False]
    summary = lines[-1] if lines else {}
    check(result.returncode == 1 and values == {"W40001": [42], "B1": 'unknown device "B" (devices: W; B is a bit device)'}, f"poll --json values: {result.stdout}")
    check(len(failures) == 1 and failures[0]["station"] == 9 and failures[0]["poll"] == 1
          and failures[0]["error"] == "no answer from station 9 within 200 ms (timeout)",
          f"poll --json failure: {result.stdout}")
    check(summary.get("summary") and summary["polls"] == 3
          and sorted((r["station"], r["good"], r["failed"]) for r in summary["requests"]) ==
          [(1, 3, 0), (9, 0, 3)], f"poll --json summary: {result.stdout}")


def group_libmodbus():
    """rtuaddr read against a server on libmodbus's own slave API, over RTU and TCP."""
    peers = state("libmodbus")
    targets = [["--port", peers["port"]], ["--tcp", f"127.0.0.1:{peers['tcp']}"]]
    cases = [
        ("W40001", "uint16", "1234"), ("W40002", "int32", "-100000"), ("W40004", "float", "2.5"),
        ("W40006.0", "bool", "1"), ("W40006.1", "bool", "0"), ("W40006.15", "bool", "1"),
        ("W30001", "int16", "-123"), ("W30002", "uint64", "4294967296"),
        ("B1", "bool", "1"), ("B2", "bool", "0"), ("B3", "bool", "1"), ("B10002", "bool", "1"),
    ]
    for target in targets:
        for address, kind, value in cases:
            result = tool("read", address, "--type", kind, "--csv", *target)
            check(result.returncode == 0 and f",{address},{kind},{value}," in result.stdout,
                  f"{target[0]} {address}: {result.stdout}{result.stderr}")
        # Exception 02 for a register the server does not have; the other tag is still read.
        result = tool("read", "W40201", "W30001", "--csv", *target)
        check(result.returncode == 1, f"{target[0]}: exception exits 1")
        check("the device has no holding register 40201 (exception 02, illegal data address)" in result.stdout,
              f"{target[0]}: exception 02: {result.stdout}")
        check(",W30001,int16,-123," in result.stdout, f"{target[0]}: the other tag: {result.stdout}")
        # Writes with each function, checked by reading back what libmodbus holds.
        writes = [
            (["W40006.1", "1"], "(0x16)", ["W40006", "--type", "uint16"], "32775"),
            (["W40006.1", "0"], "(0x16)", ["W40006", "--type", "uint16"], "32773"),
            (["W40010", "-2.5", "--type", "float"], "(0x10)", ["W40010", "--type", "float"], "-2.5"),
            (["W40012", "-5", "--type", "int16"], "(0x06)", ["W40012", "--type", "int16"], "-5"),
            (["B4", "1"], "(0x05)", ["B4"], "1"),
        ]
        for arguments, function, back, value in writes:
            result = tool("write", *arguments, *target)
            check(result.returncode == 0 and function in result.stdout, f"{target[0]} write {arguments}: "
                  f"{result.stdout}{result.stderr}")
            result = tool("read", *back, "--csv", *target)
            check(f",{back[0]},{back[2] if len(back) > 1 else 'bool'},{value}," in result.stdout,
                  f"{target[0]} after write {arguments}: {result.stdout}")
        # Over TCP the unit ids 255 (a device addressed by IP) and 0 are written to, as they are
        # read; libmodbus's server answers every unit id.
        if target[0] == "--tcp":
            for station, value in (("255", "-6"), ("0", "-7")):
                result = tool("write", f"{station}@W40012", value, "--type", "int16", "--verify", *target)
                check(result.returncode == 0 and f"holds {value}" in result.stdout,
                      f"write to unit {station} over TCP: {result.stdout}{result.stderr}")
        result = tool("read", "W40195", "--count", "10", "--type", "uint16", "--csv", *target)
        check("the device does not have all of holding registers 40195 to 40204 (exception 02, illegal data address)"
              in result.stdout, f"{target[0]}: exception 02 for a range: {result.stdout}")


def group_control_bytes():
    """Control bytes of --port and --tcp are shown escaped on a terminal and kept as given in JSON members."""
    esc = "\x1b[31m"
    shown = "\\u001b[31m"
    # arguments, exit status, the stream, what it holds
    cases = [
        (["plan", "W40001", "--tcp", f"ho{esc}st"], 0, "stdout",
         [f"-1 ho{shown}st\n", f"1 request to ho{shown}st:502 over Modbus TCP"]),
        (["plan", "W40001", "--port", f"/dev/x{esc}"], 0, "stdout", [f"-1 /dev/x{shown}\n"]),
        (["read", "W40001", "--port", f"/dev/x{esc}"], 1, "stderr", [f"rtuaddr: cannot open /dev/x{shown}: "]),
        (["poll", "W40001", "--interval", "1", "--port", f"/dev/x{esc}"], 1, "stderr",
         [f"rtuaddr: cannot open /dev/x{shown}: "]),
        (["write", "W40001", "1", "--port", f"/dev/x{esc}"], 1, "stderr", [f"rtuaddr: cannot open /dev/x{shown}: "]),
        (["serve", "--port", f"/dev/x{esc}"], 1, "stderr", [f"rtuaddr: cannot open /dev/x{shown}: "]),
        (["serve", "--tcp", f"h{esc}:1"], 1, "stderr", [f"rtuaddr: cannot listen on h{shown}:1: "]),
    ]
    for arguments, status, stream, pieces in cases:
        result = tool(*arguments, timeout=30)
        text = getattr(result, stream)
        check(result.returncode == status and all(piece in text for piece in pieces)
              and "\x1b" not in result.stdout + result.stderr,
              f"{arguments!r}: {result.returncode} {result.stdout!r} {result.stderr!r}")
    # A JSON member that holds the host is escaped once, by the JSON writer.
    answer = json.loads(tool("plan", "W40001", "--tcp", f"ho{esc}st", "--json").stdout)
    check(answer["tcp"]["host"] == f"ho{esc}st" and answer["requests"][0]["mbpoll"][0].endswith(f" ho{esc}st"),
          f"plan --json --tcp: {answer}")


def group_serve_values():
    """serve --values reads its file as a tag list is read: a byte-order mark, ';' as the delimiter; a file
    that cannot be opened is exit 3 with the system's reason and the name escaped."""
    import tempfile
    with tempfile.TemporaryDirectory() as directory:
        # the file's bytes, the address read back, its type, the value expected
        cases = [
            (b"\xef\xbb\xbfaddress,value,type\r\nW40001,42,int16\r\n", "W40001", "int16", "42"),
            (b"Address;Value;Type\nW40002;1.5;float\n", "W40002", "float", "1.5"),
            (b"\xff\xfe" + "address,value\nW40003,7\n".encode("utf-16-le"), "W40003", "int16", "7"),
        ]
        for number, (content, address, type_name, expected) in enumerate(cases):
            path = os.path.join(directory, f"values{number}.csv")
            with open(path, "wb") as f:
                f.write(content)
            port = free_port()
            serve = subprocess.Popen([ARGS.rtuaddr, "serve", "--tcp", str(port), "--values", path],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                banner = serve.stdout.readline()
                result = tool("read", address, "--type", type_name, "--tcp", f"127.0.0.1:{port}", "--timeout", "2000",
                              "--csv")
                check(banner.startswith("serving") and result.returncode == 0
                      and result.stdout.splitlines()[-1].rsplit(",", 1)[0] == f",1,{address},{type_name},{expected},",
                      f"serve --values {content!r}: {banner!r} {result.stdout}{result.stderr}")
            finally:
                serve.terminate()
                serve.wait()
    # The README's example: the simulator started with the values examples/ ships gives every tag
    # of the file its value when read.
    values = os.path.join(ARGS.source, "examples", "values.csv")
    with open(values, encoding="utf-8") as f:
        expected = {row["address"]: row["value"] for row in csv.DictReader(line for line in f if not line.startswith("#"))}
    port = free_port()
    serve = subprocess.Popen([ARGS.rtuaddr, "serve", "--tcp", str(port), "--values", values],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        banner = serve.stdout.readline()
        result = tool("read", values, "--tcp", f"127.0.0.1:{port}", "--timeout", "2000", "--csv")
        read = {row["address"]: row["value"] for row in csv.DictReader(result.stdout.splitlines())}
        check(banner.startswith("serving") and result.returncode == 0 and len(expected) >= 10 and read == expected,
              f"examples/values.csv served and read back: {banner!r} {result.stdout}{result.stderr}")
    finally:
        serve.terminate()
        serve.wait()
    result = tool("serve", "--tcp", "1", "--values", "/no/such/f\x1b.csv")
    check(result.returncode == 3
          and result.stderr == "rtuaddr: /no/such/f\\u001b.csv: cannot open: No such file or directory\n",
          f"serve --values of a missing file: {result.returncode} {result.stderr!r}")


def main():
    run_group(globals())


if __name__ == "__main__":
    main()
