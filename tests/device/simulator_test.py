#!/usr/bin/env python3
"""`rtuaddr serve` as a test device: unit ids 0 and 255 and --any-unit over TCP, read by Debian's
mbpoll; the fault options as `rtuaddr read`/`write` and mbpoll see them; values that move as
their behaviours declare and keep what is written; --map with holes and --identity.  Values and
messages are checked, not times (a behaviour is sampled for its direction, never its rate).

  simulator_test.py --group NAME --rtuaddr PATH --state DIR --source DIR
"""
import os
import socket
import struct
import subprocess
import tempfile
import time

from device_fixture import free_port, lines_of, next_line

from device_support import ARGS, check, run_group, tool, written


class Serve:
    def __init__(self, *arguments):
        self.port = free_port()
        self.process = subprocess.Popen([ARGS.rtuaddr, "serve", "--tcp", str(self.port), *arguments],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.banner = next_line(lines_of(self.process), 20)
        self.where = f"127.0.0.1:{self.port}"

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.process.terminate()
        self.process.wait()


def mbpoll(port, *arguments, written=()):
    return subprocess.run(["mbpoll", "-m", "tcp", "-p", str(port), "-1", "-o", "1", *arguments, "127.0.0.1", *written],
                          capture_output=True, text=True, timeout=30)


def exchange(port, pdu, unit=1):
    with socket.create_connection(("127.0.0.1", port), timeout=5) as sock:
        sock.sendall(struct.pack(">HHHB", 1, 0, len(pdu) + 1, unit) + bytes(pdu))
        header = sock.recv(7)
        return sock.recv(struct.unpack(">H", header[4:6])[0] - 1) if len(header) == 7 else b""


def group_serve_unit_ids():
    """Unit ids 0 and 255 are served when asked for; --any-unit answers every unit id."""
    with Serve("--station", "0", "--station", "255", "--station", "7") as serve:
        check(serve.banner == f"serving stations 0, 7, 255 on {serve.where}\n", f"banner: {serve.banner!r}")
        for unit in ("0", "255", "7"):
            result = mbpoll(serve.port, "-a", unit, "-t", "4", "-r", "1")
            check(result.returncode == 0 and "[1]: \t0" in result.stdout, f"mbpoll -a {unit}: {result.stdout}")
        result = mbpoll(serve.port, "-a", "1", "-t", "4", "-r", "1")
        check(result.returncode != 0, f"mbpoll -a 1 of a unit not served: {result.stdout}")
        result = tool("read", "255@W40001", "0@W40001", "--tcp", serve.where, "--csv")
        check(result.returncode == 0 and [line.rsplit(",", 1)[0] for line in result.stdout.splitlines()[1:]] == [",255,255@W40001,int16,0,", ",0,0@W40001,int16,0,"],
              f"read of units 255 and 0: {result.stdout}{result.stderr}")
    with Serve("--any-unit") as serve:
        check(serve.banner == f"serving every unit id on {serve.where}\n", f"--any-unit banner: {serve.banner!r}")
        for unit in ("1", "17", "200", "255"):
            result = mbpoll(serve.port, "-a", unit, "-t", "4", "-r", "1")
            check(result.returncode == 0 and "[1]: \t0" in result.stdout, f"--any-unit, mbpoll -a {unit}: {result.stdout}")
        check(tool("write", "9@W40001", "1234", "--tcp", serve.where).returncode == 0, "write to unit 9")
        result = mbpoll(serve.port, "-a", "200", "-t", "4", "-r", "1")
        check("[1]: \t1234" in result.stdout, f"--any-unit keeps one image for every unit id: {result.stdout}")


def group_serve_faults():
    """Each fault option, as the tool and mbpoll see it."""
    cases = [
        (["--no-function", "6"], ["write", "W40001", "5"],
         "rtuaddr: W40001: station 1 does not support function 0x06 (exception 01, illegal function)"),
        (["--no-function", "3", "--no-function", "4"], ["read", "W30001"],
         "(exception 01, illegal function)"),
        (["--delay", "400"], ["read", "W40001", "--timeout", "100"],
         "error: no answer from station 1 within 100 ms (timeout)"),
        (["--exception", "W40005=4"], ["read", "W40005"],
         "error: the device failed while handling the request for holding register 40005 (exception 04, device failure)"),
        (["--exception", "B3=2"], ["read", "B1", "--count", "4"],
         "(exception 02, illegal data address)"),
    ]
    for options, command, expected in cases:
        with Serve(*options) as serve:
            result = tool(*command, "--tcp", serve.where)
            check(result.returncode == 1 and expected in result.stdout + result.stderr,
                  f"serve {' '.join(options)}: {' '.join(command)}: {result.stdout}{result.stderr}")
    with Serve("--delay", "400") as serve:
        result = tool("read", "W40001", "--tcp", serve.where, "--timeout", "2000", "--csv")
        check(result.returncode == 0 and result.stdout.splitlines()[-1].rsplit(",", 1)[0] == ",1,W40001,int16,0,",
              f"--delay 400 within a timeout of 2 s: {result.stdout}{result.stderr}")
    for option, expected in (("--busy-every", "(exception 06, busy)"), ("--drop-every", "(timeout)")):
        with Serve(option, "3") as serve:
            outcomes = [tool("read", "W40001", "--tcp", serve.where, "--timeout", "300") for _ in range(6)]
            failed = [i for i, result in enumerate(outcomes) if result.returncode != 0]
            check(failed == [2, 5] and all(expected in outcomes[i].stdout for i in failed),
                  f"serve {option} 3: reads that failed {failed}: {[outcomes[i].stdout for i in failed]}")
    with Serve("--no-function", "16") as serve:
        result = mbpoll(serve.port, "-a", "1", "-t", "4", "-r", "1", written=("5", "6"))
        check(result.returncode != 0 and "Illegal function" in result.stdout + result.stderr,
              f"mbpoll's write of two registers to --no-function 16: {result.stdout}{result.stderr}")


def samples(where, tags, count, pause):
    rows = []
    for _ in range(count):
        result = tool("read", tags, "--tcp", where, "--csv")
        rows.append({line.split(",")[2]: line.split(",")[4] for line in result.stdout.splitlines()[1:]})
        time.sleep(pause)
    return rows


def group_serve_behaviours():
    """Values move as declared: a ramp rises and wraps, a sine stays in its range and moves, a counter
    counts up by ones, random values stay in range, a toggle alternates; a write holds and a counter
    goes on from it."""
    with tempfile.TemporaryDirectory() as folder:
        values = written(folder, "values.csv", "address,type,value,behaviour\n"
                                               "W40001,int16,,ramp 0..1000 20s\n"
                                               "W40002,float,,sine -5..5 2s\n"
                                               "W40005,uint16,7,counter 0..60000 100ms\n"
                                               "W40006,int16,,random 10..20 100ms\n"
                                               "B1,bool,,toggle 300ms\n"
                                               "W40010.2,bool,1,toggle 300ms\n"
                                               "W40011,int16,42,\n")
        tags = written(folder, "tags.csv",
                       "address,type\nW40001,int16\nW40002,float\nW40005,uint16\nW40006,int16\nB1,bool\n"
                       "W40010.2,bool\nW40011,int16\n")
        bad = written(folder, "bad.csv", "address,value,behaviour\nW40001,0,wobble 0..5\n")
        result = tool("serve", "--tcp", "1", "--values", bad)
        check(result.returncode == 2 and "W40001: a behaviour is ramp, sine, counter, random or toggle" in result.stderr,
              f"an unknown behaviour: {result.returncode} {result.stderr}")
        # A range the type cannot hold is refused with its line, as a value that does not fit is.
        for line, type_name, reached in (("W40001,int16,0,ramp -1e9..1e9", "int16", "-1000000000"),
                                         ("W40003,uint16,5,counter 0..70000", "uint16", "70000"),
                                         ("B1,bool,,toggle 0..2", "bool", "2")):
            wide = written(folder, "wide.csv", "address,type,value,behaviour\n" + line + "\n")
            result = tool("serve", "--tcp", "1", "--values", wide)
            check(result.returncode == 2 and f"wide.csv:2: " in result.stderr and
                  f"the behaviour's range reaches {reached}, which {type_name} cannot hold" in result.stderr,
                  f"a range {type_name} cannot hold: {result.returncode} {result.stderr}")
        with Serve("--values", values) as serve:
            rows = samples(serve.where, tags, 6, 0.35)
            ramp = [int(row["W40001"]) for row in rows]
            check(ramp == sorted(ramp) and ramp[-1] > ramp[0], f"the ramp rises: {ramp}")
            sine = [float(row["W40002"]) for row in rows]
            check(all(-5 <= value <= 5 for value in sine) and len(set(sine)) > 1, f"the sine: {sine}")
            counter = [int(row["W40005"]) for row in rows]
            check(counter == sorted(counter) and counter[0] >= 7 and counter[-1] > counter[0], f"the counter: {counter}")
            randoms = [int(row["W40006"]) for row in rows]
            check(all(10 <= value <= 20 for value in randoms), f"random values: {randoms}")
            for tag in ("B1", "W40010.2"):
                toggled = [row[tag] for row in rows]
                check(set(toggled) == {"0", "1"}, f"the toggle {tag}: {toggled}")
            check(all(row["W40011"] == "42" for row in rows), "a value without a behaviour stays")
            check(tool("write", "W40005", "50000", "--type", "uint16", "--tcp", serve.where).returncode == 0,
                  "write to the counter")
            counter = int(samples(serve.where, tags, 1, 0)[0]["W40005"])
            check(50000 <= counter < 50100, f"the counter goes on from the written 50000: {counter}")
            check(tool("write", "W40011", "7", "--tcp", serve.where).returncode == 0, "write to a still value")
            check(samples(serve.where, tags, 1, 0)[0]["W40011"] == "7", "a written value sticks")
            result = mbpoll(serve.port, "-a", "1", "-t", "4", "-r", "5", "-c", "1")
            check(result.returncode == 0 and int(result.stdout.split("[5]: \t")[1].split()[0]) >= 50000,
                  f"mbpoll reads the counter: {result.stdout}")
            # poll --log keeps every sample: 4 polls of 7 tags, the counter rising from sample to sample.
            log = os.path.join(folder, "samples.csv")
            result = tool("poll", tags, "--interval", "0.3", "--count", "4", "--log", log, "--tcp", serve.where)
            with open(log) as f:
                logged = [line.rstrip("\n").split(",") for line in f][1:]
            check(result.returncode == 0 and len(logged) == 4 * 7 and all(row[-1] == "ok" for row in logged),
                  f"poll --log: {result.returncode} {len(logged)} samples {result.stderr}")
            counted = [int(row[4]) for row in logged if row[1] == "W40005"]
            check(len(counted) == 4 and counted == sorted(counted) and counted[-1] > counted[0],
                  f"the counter in poll's log: {counted}")


def group_serve_map_identity():
    """--map answers only the addresses of a device map or a tag list, exception 02 elsewhere, as
    mbpoll sees it; --identity answers 0x2B/0x0E and 0x11, and without it both are exception 01."""
    with tempfile.TemporaryDirectory() as folder:
        device_map = written(folder, "device.map",
                             "area,first,last\nholding registers,W40001,W40010\nholding registers,W40021,W40030\n"
                             "coils,B1,B8\n")
        tags = written(folder, "tags.csv", "address,type\nW40101,float\nB10001,bool\n")
        with Serve("--map", device_map, "--identity", "Acme;Pump 7;1.2") as serve:
            for first, count, good in ((1, 10, True), (21, 10, True), (10, 2, False), (11, 1, False), (31, 1, False)):
                result = mbpoll(serve.port, "-a", "1", "-t", "4", "-r", str(first), "-c", str(count))
                check((result.returncode == 0) == good, f"--map: registers {first} +{count}: {result.stdout}")
            result = mbpoll(serve.port, "-a", "1", "-t", "0", "-r", "8", "-c", "2")
            check(result.returncode != 0 and "Illegal data address" in result.stdout + result.stderr,
                  f"--map: coils 8 and 9: {result.stdout}{result.stderr}")
            result = mbpoll(serve.port, "-a", "1", "-t", "3", "-r", "1")
            check(result.returncode != 0, f"--map: an input register, an area the map does not name: {result.stdout}")
            check(exchange(serve.port, [0x2B, 0x0E, 0x01, 0x00]) ==
                  bytes([0x2B, 0x0E, 0x01, 0x81, 0, 0, 3, 0, 4]) + b"Acme" + bytes([1, 6]) + b"Pump 7" + bytes([2, 3]) + b"1.2",
                  "--identity: 0x2B/0x0E")
            check(exchange(serve.port, [0x11]) == bytes([0x11, 17, 1, 0xFF]) + b"Acme;Pump 7;1.2", "--identity: 0x11")
        with Serve("--map", tags) as serve:
            check(mbpoll(serve.port, "-a", "1", "-t", "4", "-r", "101", "-c", "2").returncode == 0, "--map tags: W40101")
            check(mbpoll(serve.port, "-a", "1", "-t", "4", "-r", "103").returncode != 0, "--map tags: W40103")
            check(mbpoll(serve.port, "-a", "1", "-t", "1", "-r", "1").returncode == 0, "--map tags: B10001")
        with Serve() as serve:
            check(exchange(serve.port, [0x2B, 0x0E, 0x01, 0x00]) == b"\xab\x01", "no --identity: 0x2B")
            check(exchange(serve.port, [0x11]) == b"\x91\x01", "no --identity: 0x11")
    for arguments, expected in ((["--identity", "Acme;Pump"], "--identity must be \"VENDOR;PRODUCT;REVISION\""),
                                (["--map", "/no/such.map"], "/no/such.map: cannot open")):
        result = tool("serve", "--tcp", "1", *arguments)
        check(result.returncode in (2, 3) and expected in result.stderr, f"serve {arguments}: {result.stderr}")


def main():
    run_group(globals())


if __name__ == "__main__":
    main()
