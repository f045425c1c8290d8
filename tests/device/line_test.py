#!/usr/bin/env python3
"""The plant's lines: an RS-485 adapter that echoes what is sent (`rtuaddr serve --echo` plays one)
and RTU frames over TCP, against the libmodbus RTU server bridged from its pty to a TCP port by
socat and against `serve --rtu-over-tcp`, with Debian's mbpoll as the client of the latter.  Each
group starts and ends its own peers on its own pty pairs and free ports.  Values and messages are
checked, and the requests a device was sent (serve --log), never times.

  line_test.py --group NAME --rtuaddr PATH --state DIR --source DIR --server PATH
"""
import os
import signal
import socket
import subprocess
import time

from device_fixture import free_port, lines_of, next_line, wait_for
from device_support import ARGS, check, crc, device_file, own_pty_pair, run_group, scratch_directory, tool, written

NO_DEVICE = "only the echo of the request came back: no device answered"


class Peers:
    """The processes a group starts, each in a session of its own, ended when the group leaves."""

    def __init__(self):
        self.processes = []
        self.bridges = []

    def __enter__(self):
        return self

    def __exit__(self, *_):
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            process.wait()

    def start(self, command, ready):
        """Starts command and waits for its first line to hold ready; the process's later lines
        are kept in self.lines[process]."""
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                   start_new_session=True)
        self.processes.append(process)
        lines = lines_of(process)
        first = next_line(lines, 20)
        check(ready in first, f"{command[0]} {command[1]} started: {first!r}")
        process.lines = lines
        return process

    def pty(self):
        socat, device, client = own_pty_pair("rtuaddr_line_")
        self.processes.append(socat)
        return device, client

    def serve(self, *arguments):
        return self.start([ARGS.rtuaddr, "serve", *arguments], "serving")

    def bridge(self, device):
        """socat from a free local TCP port to the device (a pty), one connection at a time as a
        serial device server takes them; -t 0 lets a connection that closed go at once, so that
        the next one is the only reader of the line.  The address for --rtu-over-tcp."""
        port = free_port()
        log = os.path.join(scratch_directory("rtuaddr_bridge_"), "bridge.log")
        with open(log, "w") as out:
            process = subprocess.Popen(["socat", "-d", "-d", "-t", "0",
                                        f"TCP-LISTEN:{port},bind=127.0.0.1,reuseaddr,fork",
                                        f"{device},raw,echo=0"], stdout=out, stderr=subprocess.STDOUT,
                                       start_new_session=True)
        self.processes.append(process)
        wait_for(log, "listening on", process)
        self.bridges.append(process)
        return f"127.0.0.1:{port}"

    def settle_bridges(self):
        """Waits until each bridge's child of the last connection has gone, so that no two of them
        read the pty at once."""
        for bridge in self.bridges:
            children = f"/proc/{bridge.pid}/task/{bridge.pid}/children"
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and os.path.exists(children):
                with open(children) as f:
                    if not f.read().strip():
                        break
                time.sleep(0.02)


def requests_logged(serve):
    """The functions of the requests serve --log has shown since the last call: "0x03", "0x06"."""
    seen = []
    while line := next_line(serve.lines, 1):
        if line.startswith("station "):
            seen.append(line.split(": ", 1)[1].split(" ", 1)[0])
    return seen


def run_cases(target, cases, peers=None):
    """Each case: the command's arguments, its exit status, texts its output holds, and texts it
    must not hold."""
    for arguments, status, wanted, unwanted in cases:
        if peers is not None:
            peers.settle_bridges()
        result = tool(*arguments, *target)
        out = result.stdout + result.stderr
        check(result.returncode == status and all(text in out for text in wanted)
              and not any(text in out for text in unwanted),
              f"{' '.join(arguments)} {' '.join(target)}: exit {result.returncode}: {out}")


def echo_cases():
    """What a write and a read do on a line that echoes: station 1 is there (holding register 40007
    refuses writes with exception 02), station 5 is not.  The false greens are the writes to
    station 5 and the write refused behind the echo."""
    return [
        # A read's echo is dropped and the device's answer behind it read.
        (["read", "W40001", "--type", "uint16", "--csv"], 0, [",W40001,uint16,42,"], []),
        (["read", "W40003", "--type", "int32", "--csv", "--echo", "on"], 0, [",W40003,int32,-100000,"], []),
        (["read", "B1", "W40002.15", "3@B10001", "--csv"], 1, [",B1,bool,1,", ",W40002.15,bool,1,", NO_DEVICE],
         ["3@B10001,bool,1"]),
        (["read", "W40001", "--echo", "off"], 1,
         ["is the request itself: the line echoes what is sent, and --echo off takes it as clean"], []),
        # The echo and no device behind it: never a success, whichever function.
        (["write", "5@W40005", "77"], 1, [NO_DEVICE], ["wrote"]),
        (["write", "5@B1", "1"], 1, [NO_DEVICE], ["wrote"]),
        (["write", "5@W40006.1", "1"], 1, [NO_DEVICE], ["wrote"]),
        (["write", "5@W40005", "77", "--echo", "on"], 1, [NO_DEVICE], ["wrote"]),
        (["write", "5@W40005", "1", "--type", "int32"], 1, [NO_DEVICE], ["wrote"]),
        (["read", "5@W40001"], 1, [NO_DEVICE], []),
        # --verify after the echo alone says neither "wrote" nor "written".
        (["write", "5@W40005", "77", "--verify"], 1, [NO_DEVICE], ["wrote", "written", "verified"]),
        (["write", "5@W40005", "77", "--verify", "--json"], 1, [NO_DEVICE, '"ok":false'], ["written", "verified"]),
        # A refusal behind the echo is the refusal.
        (["write", "W40007", "5"], 1, ["(exception 02, illegal data address)"], ["wrote"]),
        (["write", "W40007", "5", "--verify"], 1, ["(exception 02, illegal data address)"], ["wrote", "written"]),
        # The device's own answers behind the echo.
        (["write", "W40010", "321", "--verify"], 0, ["wrote 321 to holding register 40010",
                                                      "verified: holding register 40010 holds 321"], []),
        (["write", "B2", "1", "--verify"], 0, ["wrote 1 to coil 2", "verified: coil 2 holds 1"], []),
        (["write", "W40011.3", "1", "--verify"], 0, ["(0x16)", "verified: holding register 40011.3 holds 1"], []),
        (["write", "W40012", "70000", "--type", "int32", "--verify"], 0, ["verified"], []),
        (["write", "W40012", "5", "--echo", "on", "--verify"], 0, ["verified: holding register 40012 holds 5"], []),
    ]


def group_echo_line():
    """serve --echo on a serial line: every case of echo_cases."""
    with Peers() as peers:
        device, client = peers.pty()
        serve = peers.serve("--port", device, "--echo", "--values", device_file("device_values.csv"),
                            "--exception", "W40007=2")
        run_cases(["--port", client], echo_cases())
        # The refusal of the first write behind the echo is not taken as the next one's answer.
        directory = scratch_directory("rtuaddr_echo_list_")
        tags = written(directory, "tags.csv", "name,address,type\nRefused,W40007,uint16\nKept,W40020,uint16\n")
        result = tool("write", "--list", tags, "Refused=1", "Kept=2", "--verify", "--port", client)
        out = result.stdout + result.stderr
        check(result.returncode == 1 and "Refused (W40007)" in out and "exception 02" in out
              and "verified: Kept (W40020) holds 2" in out, f"write --list behind the echo: {out}")


def group_echo_rtu_over_tcp():
    """serve --rtu-over-tcp --echo: a serial device server whose line echoes, the same cases."""
    with Peers() as peers:
        port = free_port()
        peers.serve("--rtu-over-tcp", str(port), "--echo", "--values", device_file("device_values.csv"),
                    "--exception", "W40007=2")
        run_cases(["--rtu-over-tcp", f"127.0.0.1:{port}"], echo_cases())


def group_echo_costs():
    """On a clean line (serve without --echo) auto asks one read before the first write whose
    answer could be its echo, and no more once the line is known; off and a line already known
    from a read ask nothing.  Writes that tell an echo themselves (0x10) ask nothing either."""
    cases = [
        (["write", "W40005", "77"], ["0x03", "0x06"]),
        (["write", "W40005", "77", "--echo", "off"], ["0x06"]),
        (["write", "B3", "1"], ["0x01", "0x05"]),
        (["write", "W40006.1", "1"], ["0x03", "0x16"]),
        (["write", "W40005", "7", "--type", "int32"], ["0x10"]),
        (["write", "W40005", "7", "--type", "int32", "--verify"], ["0x10", "0x03"]),
        (["write", "W40005", "7", "--verify", "--echo", "off"], ["0x06", "0x03"]),
        # On a clean line --echo on takes the one answer for the echo: a failure, never a false
        # success.
        (["write", "W40005", "77", "--echo", "on"], ["0x06"]),
    ]
    with Peers() as peers:
        device, client = peers.pty()
        serve = peers.serve("--port", device, "--log")
        for arguments, expected in cases:
            result = tool(*arguments, "--port", client)
            seen = requests_logged(serve)
            check(seen == expected, f"{' '.join(arguments)}: requests {seen}, not {expected}")
            wanted = 1 if "on" in arguments else 0
            check(result.returncode == wanted, f"{' '.join(arguments)}: exit {result.returncode}: {result.stdout}"
                                               f"{result.stderr}")
        directory = scratch_directory("rtuaddr_echo_costs_")
        tags = written(directory, "tags.csv", "name,address,type\nA,W40001,uint16\nB,W40010,uint16\n")
        result = tool("write", "--list", tags, "A=1", "B=2", "--port", client)
        seen = requests_logged(serve)
        check(result.returncode == 0 and seen == ["0x03", "0x06", "0x06"],
              f"two writes: one read asked before the first only: {seen} {result.stdout}{result.stderr}")


def group_echo_scan():
    """scan finds the stations behind an echo as on a clean line, on a serial line and over RTU over
    TCP; with --echo off the echoes are garbage and no station is found on time."""
    with Peers() as peers:
        device, client = peers.pty()
        peers.serve("--port", device, "--echo", "--station", "2", "--station", "9")
        port = free_port()
        peers.serve("--rtu-over-tcp", str(port), "--echo", "--station", "2", "--station", "9")
        for target in (["--port", client, "--baud", "9600", "--parity", "even"],
                       ["--rtu-over-tcp", f"127.0.0.1:{port}"]):
            result = tool("scan", *target, "--stations", "1-10")
            found = [line.split(":")[0].split()[2] for line in result.stdout.splitlines() if line.startswith("found")]
            check(result.returncode == 0 and found == ["2", "9"], f"scan {target[0]} on an echo: {result.stdout}")
            result = tool("scan", *target, "--stations", "1-10", "--echo", "off")
            # Each try's echo is garbage.  On a slow run a device's answer may come only after its
            # try's wait, behind its echo: it is then found late (raise --turnaround), never on time.
            found = [line for line in result.stdout.splitlines() if line.startswith("found")]
            late = bool(found) and all(" late, after its try's wait" in line for line in found)
            check((late and result.returncode == 0 or result.returncode == 1 and "0 devices" in result.stdout)
                  and "10 garbage (10 were the request's own echo: the line echoes what is sent, scan it with "
                  "--echo auto)" in result.stdout, f"scan {target[0]} --echo off on an echo: {result.stdout}"
                                                   f"{result.stderr}")
            check(late or "result        0 devices; the line echoes what is sent: scan it with --echo auto" in
                  result.stdout and "noise" not in result.stdout, f"the echo named, not taken for noise: "
                                                                   f"{result.stdout}")
            result = tool("scan", target[0], target[1], "--map", "--station", "9", "--areas", "coils",
                          "--max-requests", "40")
            check(result.returncode == 0 and "coils" in result.stdout, f"scan --map on an echo: {result.stdout}"
                                                                      f"{result.stderr}")


def libmodbus_cases():
    """The libmodbus RTU server behind a serial device server: its values, a write read back, its
    exception 02 past its registers, and a station that is not on the line."""
    return [
        (["read", "W40001", "W40002", "B1", "W30001", "--csv"], 0,
         [",W40001,int16,1234,", ",W40002,int16,-2,", ",B1,bool,1,"], []),
        (["read", "W40116", "--type", "float", "--count", "3", "--csv"], 0, ["1.5", "-2.25", "100"], []),
        (["read", "W40122", "--type", "int32", "--csv"], 0, [",W40122,int32,287454020,"], []),
        (["write", "W40161", "4321", "--verify"], 0, ["verified: holding register 40161 holds 4321"], []),
        (["write", "B5", "1", "--verify"], 0, ["verified: coil 5 holds 1"], []),
        (["write", "W40162.4", "1", "--verify"], 0, ["verified: holding register 40162.4 holds 1"], []),
        (["write", "W40163", "70000", "--type", "int32", "--verify"], 0, ["holds 70000"], []),
        (["read", "W40300"], 1, ["(exception 02, illegal data address)"], []),
        (["write", "W40300", "1"], 1, ["(exception 02, illegal data address)"], ["wrote"]),
        (["read", "0@W40001"], 1, ["nothing sent to station 0"], []),
        (["poll", "W40001", "--count", "2", "--interval", "0.2"], 0, ["1234"], ["error"]),
        (["plan", "W40001", "W40002"], 0, ["mbpoll -m rtu"], []),
        # Last: after a request to another station the libmodbus server misses the next one.
        (["scan", "--stations", "1-4"], 0, ["found         station 1: answers holding register 40001",
                                           "1 device"], []),
        (["read", "7@W40001", "--timeout", "300"], 1, ["no answer from station 7 within 300 ms (timeout)"], []),
        (["write", "7@W40161", "1", "--timeout", "300"], 1, ["no answer from station 7"], ["wrote"]),
    ]


def group_rtu_over_tcp_libmodbus():
    """--rtu-over-tcp to the libmodbus RTU server on a pty, bridged to a TCP port by socat; the same
    server read on its pty directly gives the same values."""
    with Peers() as peers:
        device, client = peers.pty()
        peers.start([ARGS.server, "rtu", device, "1"], "ready")
        address = peers.bridge(client)
        run_cases(["--rtu-over-tcp", address], libmodbus_cases(), peers)
        result = tool("read", "W40001", "--rtu-over-tcp", address.split(":")[0] + ":" + str(free_port()))
        check(result.returncode == 1 and "cannot open 127.0.0.1:" in result.stdout + result.stderr,
              f"a port where no server listens: {result.stdout}{result.stderr}")


def group_rtu_over_tcp_serve():
    """serve --rtu-over-tcp as a serial device server: Debian's mbpoll reads it through socat's pty,
    the tool reads its stations, and an answer that comes after the timeout is discarded, never
    taken for the next request's (RTU has no transaction id: only the time tells)."""
    with Peers() as peers:
        port = free_port()
        peers.serve("--rtu-over-tcp", str(port), "--station", "1", "--station", "3",
                            "--values", device_file("device_values.csv"))
        device = os.path.join(scratch_directory("rtuaddr_mbpoll_"), "server")
        log = os.path.join(os.path.dirname(device), "socat.log")
        with open(log, "w") as out:
            socat = subprocess.Popen(["socat", "-d", "-d", f"pty,raw,echo=0,link={device}", f"TCP:127.0.0.1:{port}"],
                                     stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        peers.processes.append(socat)
        wait_for(log, "starting data transfer loop", socat)
        result = subprocess.run(["mbpoll", "-m", "rtu", "-b", "9600", "-P", "even", "-a", "1", "-t", "4", "-r", "1",
                                 "-1", "-o", "2", device], capture_output=True, text=True, timeout=30)
        check(result.returncode == 0 and "[1]: \t42" in result.stdout, f"mbpoll over the server: {result.stdout}")
        target = ["--rtu-over-tcp", f"127.0.0.1:{port}"]
        run_cases(target, [
            (["read", "W40001", "3@B10001", "2@W40001", "--csv", "--timeout", "300"], 1,
             [",W40001,int16,42,", ",3@B10001,bool,1,", "no answer from station 2"], []),
            (["write", "3@W40020", "17", "--verify"], 0, ["verified: holding register 40020 holds 17"], []),
            (["scan", "--stations", "1-5"], 0, ["found         station 1", "found         station 3", "2 devices"],
             []),
        ])
        # The server cuts frames as a line does: bytes that are no frame are dropped as noise after
        # a pause, the start of a frame that never ends after a second, and the connection goes
        # on; a frame that comes in two pieces is one frame.
        request = bytes([1, 3, 0, 0, 0, 1])
        request += crc(request)
        answer = bytes([1, 3, 2, 0, 42])
        answer += crc(answer)
        with socket.create_connection(("127.0.0.1", port), timeout=5) as sock:
            for pieces, pause in (([b"\x01\x55\xee\xdd", request], 0.3), ([b"\x01\x03\x00", request], 1.3),
                                  ([request[:3], request[3:]], 0.01), ([request], 0)):
                for piece in pieces:
                    sock.sendall(piece)
                    time.sleep(pause)
                got = b""
                while len(got) < len(answer):
                    chunk = sock.recv(64)
                    if not chunk:
                        break
                    got += chunk
                check(got == answer, f"serve --rtu-over-tcp, {len(pieces)} pieces: {got.hex()}")
    with Peers() as peers:
        port = free_port()
        peers.serve("--rtu-over-tcp", str(port), "--delay", "500", "--values", device_file("device_values.csv"))
        # Each answer comes 500 ms late: W40001's after its timeout of 300 ms, while the line waits
        # the timeout again; W40130 must not read it as its own (42 in place of 7).
        result = tool("read", "W40001", "W40130", "--type", "uint16", "--csv", "--timeout", "300",
                      "--rtu-over-tcp", f"127.0.0.1:{port}")
        check(result.returncode == 1 and ",42," not in result.stdout and result.stdout.count("(timeout)") == 2,
              f"a late answer discarded: {result.stdout}{result.stderr}")


if __name__ == "__main__":
    run_group(globals(), server_required=True)
