#!/usr/bin/env python3
"""`rtuaddr serve` against hostile clients on loopback and on a socat pty pair: idle connections
by the thousand, a client that dribbles, clients that send unknown function codes, forged and
short frames, pipelined requests, frames packed together on a line, and another station's
answer just before a request.  A good client beside them must keep being answered; mbpoll reads
the simulator after each attack.  The only time bound checked is that every request of the good
client is answered within a second (its answers take well under a millisecond when alone); the
rate it reaches is printed for the record, never checked.

  hostile_test.py --group NAME --rtuaddr PATH --state DIR --source DIR
"""
import multiprocessing
import os
import resource
import select
import signal
import socket
import struct
import subprocess
import threading
import time

from device_fixture import free_port, lines_of, next_line, pty_pair

from device_support import ARGS, check, crc, run_group


def rtu(*body):
    data = bytes(body)
    return data + crc(data)


def mbap(pdu, unit=1, tid=1, protocol=0, length=None):
    return struct.pack(">HHHB", tid, protocol, len(pdu) + 1 if length is None else length, unit) + bytes(pdu)


def read_request(tid=1, address=0, count=2):
    return mbap([0x03, address >> 8, address & 0xFF, 0, count], tid=tid)


class Serve:
    """`rtuaddr serve` with its banner read; ended (and its output kept) on leaving."""

    def __init__(self, *arguments, limit_files=None):
        def limit():
            if limit_files:
                resource.setrlimit(resource.RLIMIT_NOFILE, (limit_files, limit_files))

        self.process = subprocess.Popen([ARGS.rtuaddr, "serve", *arguments], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, preexec_fn=limit)
        self.lines = lines_of(self.process)
        self.banner = next_line(self.lines, 20)
        self.stderr = ""

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.end()

    def end(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.stderr = self.process.stderr.read()
        return self.process.returncode


def receive_exactly(sock, size, seconds=5):
    sock.settimeout(seconds)
    data = b""
    while len(data) < size:
        piece = sock.recv(size - len(data))
        if not piece:
            break
        data += piece
    return data


def tcp_answer(sock, seconds=5):
    header = receive_exactly(sock, 7, seconds)
    if len(header) < 7:
        return header
    return header + receive_exactly(sock, struct.unpack(">H", header[4:6])[0] - 1, seconds)


class GoodClient(threading.Thread):
    """Reads two holding registers again and again; counts the answers and keeps the longest wait."""

    def __init__(self, port, seconds):
        super().__init__(daemon=True)
        self.port, self.seconds = port, seconds
        self.answered, self.longest, self.wrong = 0, 0.0, []

    def run(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=5) as sock:
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                end = time.monotonic() + self.seconds
                tid = 0
                while time.monotonic() < end:
                    tid = (tid + 1) & 0xFFFF
                    start = time.monotonic()
                    sock.sendall(read_request(tid))
                    answer = tcp_answer(sock, 5)
                    self.longest = max(self.longest, time.monotonic() - start)
                    if answer[:2] != struct.pack(">H", tid) or answer[7:9] != b"\x03\x04":
                        self.wrong.append(answer)
                        return
                    self.answered += 1
        except OSError as error:
            self.wrong.append(repr(error))

    def rate(self):
        return self.answered / self.seconds


def good_client_during(port, title, seconds=3):
    client = GoodClient(port, seconds)
    client.start()
    client.join(seconds + 10)
    check(not client.wrong and client.answered > 0, f"{title}: the good client: {client.wrong[:1]}")
    check(client.longest < 1.0, f"{title}: a request of the good client waited {client.longest:.3f} s")
    print(f"{title}: the good client read {client.rate():.0f} times a second, longest wait {client.longest * 1000:.1f} ms")
    return client


def mbpoll_reads(port, title):
    result = subprocess.run(["mbpoll", "-m", "tcp", "-p", str(port), "-a", "1", "-t", "4", "-r", "1", "-c", "2",
                             "-1", "-o", "2", "127.0.0.1"], capture_output=True, text=True, timeout=30)
    check(result.returncode == 0 and "[1]: \t0" in result.stdout, f"{title}: mbpoll: {result.stdout}{result.stderr}")


def raise_file_limit(wanted):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < wanted:
        try:  # past the hard limit where the test may (as root, as CI runs it)
            resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, max(wanted, hard)))
        except (ValueError, OSError):
            resource.setrlimit(resource.RLIMIT_NOFILE, (min(wanted, hard), hard))
    return resource.getrlimit(resource.RLIMIT_NOFILE)[0] >= wanted


def open_idle(port, count):
    idle = []
    for _ in range(count):
        sock = socket.socket()
        sock.setblocking(False)
        sock.connect_ex(("127.0.0.1", port))
        idle.append(sock)
    return idle


def group_idle():
    """1,100 idle connections, then a read on each: past --max-connections the oldest idle ones are
    closed, and a good client is answered; with too few descriptors, accept fails and serve lives on."""
    check(raise_file_limit(1300), "the test cannot open 1,100 connections (descriptor limit)")
    port = free_port()
    with Serve("--tcp", str(port)) as serve:
        good_client_during(port, "alone")
        idle = open_idle(port, 1100)
        time.sleep(1)
        refused = [sock for sock in idle if sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) not in (0,)]
        check(not refused, f"the listen backlog refused {len(refused)} of 1,100 connects made at once")
        for sock in idle:
            try:
                sock.send(read_request())
            except OSError:
                pass  # closed by the simulator to take newer clients
        good_client_during(port, "beside 1,100 idle connections")
        mbpoll_reads(port, "beside 1,100 idle connections")
        check(serve.process.poll() is None, "serve ended beside 1,100 idle connections")
        for sock in idle:
            sock.close()
    port = free_port()
    with Serve("--tcp", str(port), "--max-connections", "1000", limit_files=40) as serve:
        idle = open_idle(port, 100)
        time.sleep(1)
        good_client_during(port, "with no descriptor left")
        check(serve.process.poll() is None, "serve ended with no descriptor left")
        for sock in idle:
            sock.close()
    check("a client cannot be taken: Too many open files; closing the oldest idle connection" in serve.stderr,
          f"serve's message when out of descriptors: {serve.stderr!r}")


def dribble(port, stop):
    """Sends a valid request a byte every 0.4 s, over and over, connecting again when dropped."""
    drops = 0
    while not stop.is_set():
        with socket.create_connection(("127.0.0.1", port)) as sock:
            try:
                for byte in read_request():
                    if stop.wait(0.4):
                        return drops
                    sock.send(bytes([byte]))
                sock.settimeout(1)
                if sock.recv(64) == b"":
                    drops += 1
            except OSError:
                drops += 1
    return drops


def unknown_functions(port, stop, answered, wrong):
    """Sends function 0x00 as fast as the answers come, from a process of its own (so that it
    does not share the good client's interpreter)."""
    with socket.create_connection(("127.0.0.1", port)) as sock:
        tid = 0
        while not stop.is_set():
            tid = (tid + 1) & 0xFFFF
            sock.sendall(mbap([0x00], tid=tid))
            if tcp_answer(sock)[7:] == b"\x80\x01":
                answered.value += 1
            else:
                wrong.value += 1


def group_slow_clients():
    """A byte every 0.4 s from one client and unknown function codes from four: every request of
    the good client is answered within a second; the dribbler is dropped; 0x00 gets 80 01 at once."""
    port = free_port()
    with Serve("--tcp", str(port)) as serve:
        stop = threading.Event()
        drops = []
        dribbler = threading.Thread(target=lambda: drops.append(dribble(port, stop)), daemon=True)
        dribbler.start()
        good_client_during(port, "beside a client sending a byte every 0.4 s", seconds=4)
        halt = multiprocessing.Event()
        answered = [multiprocessing.Value("l", 0) for _ in range(4)]
        wrong = multiprocessing.Value("l", 0)
        hammers = [multiprocessing.Process(target=unknown_functions, args=(port, halt, answered[i], wrong), daemon=True)
                   for i in range(4)]
        for hammer in hammers:
            hammer.start()
        time.sleep(0.5)
        begun = sum(count.value for count in answered)
        good_client_during(port, "beside the dribbler and four clients sending function 0x00", seconds=4)
        given = sum(count.value for count in answered) - begun
        mbpoll_reads(port, "beside the dribbler and four clients sending function 0x00")
        stop.set()
        halt.set()
        dribbler.join(10)
        for hammer in hammers:
            hammer.join(10)
        check(drops and drops[0] >= 1, f"the dribbling client was never dropped: {drops}")
        check(given > 0 and wrong.value == 0, f"function 0x00: {given} answered 80 01, {wrong.value} otherwise")
        print(f"function 0x00: the four clients got {given / 4:.0f} answers (80 01) a second together")
        check(serve.process.poll() is None, "serve ended beside slow clients")


def group_tcp_frames():
    """MBAP framing: pipelined requests each answered in order, behind a 0x2B request too; a frame
    with a length outside 2-254 closes that connection only; other protocol ids get no answer; the
    13-byte 0x17 gets exception 03 and changes nothing."""
    port = free_port()
    with Serve("--tcp", str(port)) as serve, socket.create_connection(("127.0.0.1", port)) as sock:
        sock.sendall(mbap([0x10, 0, 0, 0, 2, 4, 0x12, 0x34, 0x56, 0x78], tid=9))
        check(tcp_answer(sock)[7:] == bytes([0x10, 0, 0, 0, 2]), "write of two registers")
        pipelined = (mbap([0x2B, 0x0E, 0x01, 0x00], tid=1) + read_request(tid=2) + mbap([0x07], tid=3)
                     + mbap([0x17, 0, 0, 0, 1, 0, 0, 0, 0x79, 0xF2], tid=4) + read_request(tid=5)
                     + mbap([0x03, 0, 0, 0, 1], tid=6, protocol=1) + read_request(tid=7))
        sock.sendall(pipelined)
        got = [tcp_answer(sock) for _ in range(6)]
        check([(answer[:2], answer[7:]) for answer in got] == [
            (b"\x00\x01", b"\xab\x01"), (b"\x00\x02", b"\x03\x04\x12\x34\x56\x78"), (b"\x00\x03", b"\x87\x01"),
            (b"\x00\x04", b"\x97\x03"), (b"\x00\x05", b"\x03\x04\x12\x34\x56\x78"),
            (b"\x00\x07", b"\x03\x04\x12\x34\x56\x78")], f"pipelined answers: {got}")
        for length in (0, 1, 255, 65535):
            with socket.create_connection(("127.0.0.1", port)) as bad:
                bad.sendall(mbap([0x03, 0, 0, 0, 1], length=length))
                bad.settimeout(5)
                check(bad.recv(64) == b"", f"MBAP length {length}: the connection is not closed")
        sock.sendall(read_request(tid=8))
        check(tcp_answer(sock)[7:9] == b"\x03\x04", "the first client after the forged frames")
        check(serve.process.poll() is None, "serve ended")


class Line:
    """The client's end of a pty pair, raw bytes in and out."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)

    def write(self, data):
        os.write(self.fd, data)

    def read(self, seconds=2.0, size=None):
        data = b""
        end = time.monotonic() + seconds
        while (size is None or len(data) < size) and time.monotonic() < end:
            ready, _, _ = select.select([self.fd], [], [], max(0.0, min(0.1, end - time.monotonic())))
            if ready:
                data += os.read(self.fd, 512)
            elif size is None and data:
                break
        return data

    def close(self):
        os.close(self.fd)


def group_rtu_frames():
    """RTU framing on a pty: two requests in one write are both answered; a request 10 ms after
    another station's answer or exception is answered; the 13-byte 0x17 gets exception 03 and
    changes nothing; 4- to 6-byte reads get exception 03, not data; unknown functions 01 at once;
    garbage is dropped and the line resynchronises."""
    state = os.path.join(ARGS.state, "hostile")
    os.makedirs(state, exist_ok=True)
    socat, server_end, client_end = pty_pair(state, "hostile_rtu")
    try:
        with Serve("--port", server_end, "--station", "1", "--station", "2"):
            line = Line(client_end)
            try:
                line.write(rtu(1, 0x10, 0, 0, 0, 2, 4, 0x12, 0x34, 0x56, 0x78))
                check(line.read(size=8) == rtu(1, 0x10, 0, 0, 0, 2), "write of two registers")
                read1, read2 = rtu(1, 3, 0, 0, 0, 2), rtu(2, 3, 0, 0, 0, 1)
                line.write(read1 + read2)
                answers = line.read(size=9 + 7)
                check(answers == rtu(1, 3, 4, 0x12, 0x34, 0x56, 0x78) + rtu(2, 3, 2, 0, 0),
                      f"two requests in one write: {answers.hex(' ')}")
                for other in (rtu(5, 3, 4, 0, 1, 0, 2), rtu(5, 0x83, 2)):
                    line.write(rtu(5, 3, 0, 0, 0, 2))
                    time.sleep(0.005)
                    line.write(other)
                    time.sleep(0.010)
                    line.write(read1)
                    answer = line.read(size=9)
                    check(answer == rtu(1, 3, 4, 0x12, 0x34, 0x56, 0x78),
                          f"a request 10 ms after station 5's {other.hex(' ')}: {answer.hex(' ')}")
                line.write(rtu(1, 0x17, 0, 0, 0, 1, 0, 0, 0, 0x79, 0xF2))
                answer = line.read(size=5)
                check(answer == rtu(1, 0x97, 3), f"the 13-byte 0x17: {answer.hex(' ')}")
                line.write(read1)
                check(line.read(size=9) == rtu(1, 3, 4, 0x12, 0x34, 0x56, 0x78), "registers after the 0x17")
                for short in (rtu(1, 3), rtu(1, 3, 0), rtu(1, 3, 0, 0), rtu(1, 3, 0, 0, 0, 2, 0)):
                    line.write(short)
                    answer = line.read(size=5)
                    check(answer == rtu(1, 0x83, 3), f"the {len(short)}-byte read {short.hex(' ')}: {answer.hex(' ')}")
                for function in (0x00, 0x07, 0x41, 0x83):
                    line.write(rtu(1, function))
                    answer = line.read(size=5)
                    check(answer == rtu(1, function | 0x80, 1), f"function {function:#04x}: {answer.hex(' ')}")
                line.write(b"\xff\x13\x37\x00\x42")
                time.sleep(0.1)
                line.write(read1)
                check(line.read(size=9) == rtu(1, 3, 4, 0x12, 0x34, 0x56, 0x78), "a read after garbage")
            finally:
                line.close()
    finally:
        socat.terminate()
        socat.wait()


def group_port_settings():
    """serve --port puts the port's settings back when it ends: SIGTERM and Ctrl-C (SIGINT)."""
    state = os.path.join(ARGS.state, "hostile")
    os.makedirs(state, exist_ok=True)
    socat, server_end, _ = pty_pair(state, "settings")
    try:
        before = subprocess.run(["stty", "-F", server_end, "-g"], capture_output=True, text=True).stdout
        for sig in (signal.SIGTERM, signal.SIGINT):
            serve = Serve("--port", server_end, "--baud", "19200", "--parity", "odd", "--stop-bits", "2")
            check(serve.banner.startswith("serving station 1 on"), f"serve --port: {serve.banner!r}")
            during = subprocess.run(["stty", "-F", server_end, "-g"], capture_output=True, text=True).stdout
            status = serve.end(sig)
            after = subprocess.run(["stty", "-F", server_end, "-g"], capture_output=True, text=True).stdout
            check(during != before, f"serve did not set the port: {during}")
            check(after == before and before, f"after {sig.name}: the port's settings {after!r}, before {before!r}")
            check(status == 0, f"serve's status after {sig.name}: {status} {serve.stderr}")
    finally:
        socat.terminate()
        socat.wait()


def main():
    run_group(globals())


if __name__ == "__main__":
    main()
