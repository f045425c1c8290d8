#!/usr/bin/env python3
"""scan at the cost of its frames: the wall time of `rtuaddr scan` over lines where nothing
answers, beside the bound (each try's request on the wire and the turnaround) and beside the
maximum the scan announces, which the time must never pass.  Prints one Markdown table.  Run by
scripts/bench; nothing here is a timed test.

  scan_bench.py RTUADDR OUT_DIR

The lines: a socat pty pair with nothing on the other end (a silent RS-485 bus at 9600 8E1, the
probe's 8 bytes at 11 bits a character) and a TCP server on loopback that accepts and never
answers.  Both are started and ended here.
"""
import json
import os
import shutil
import socket
import subprocess
import sys
import threading
import time

RTUADDR, OUT = sys.argv[1], sys.argv[2]
TURNAROUND_MS = 50

# Measured the same way before a try ended at its turnaround (wall time, announced maximum):
# a silent try then waited for a whole answer and two silences, over TCP 50 ms more.
BEFORE = {"rtu": (19.07, 18.83), "answering": (10.27, 18.83), "tcp": (5.02, 5.00)}


def silent_pty():
    """A socat pty pair: the scan's end, and a socat whose other end nobody reads."""
    link = os.path.join(OUT, "scan_bench.pty")
    other = os.path.join(OUT, "scan_bench.other")
    socat = subprocess.Popen(["socat", f"pty,raw,echo=0,link={link}", f"pty,raw,echo=0,link={other}"],
                             stderr=subprocess.DEVNULL)
    for _ in range(100):
        if os.path.exists(link) and os.path.exists(other):
            return socat, link
        time.sleep(0.02)
    socat.kill()
    sys.exit("scan_bench: socat made no pty pair")


class MuteServer:
    """Accepts every connection on 127.0.0.1 and reads what comes, answering nothing."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.connections = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.connections.append(connection)
            threading.Thread(target=self.sink, args=(connection,), daemon=True).start()

    @staticmethod
    def sink(connection):
        try:
            while connection.recv(4096):
                pass
        except OSError:
            pass

    def close(self):
        self.listener.close()
        for connection in self.connections:
            connection.close()


def timed_scan(*arguments, found=0):
    """The scan's wall time from start to exit, and the maximum it announced."""
    start = time.monotonic()
    run = subprocess.run([RTUADDR, "scan", *arguments, "--json"], capture_output=True, text=True, timeout=120)
    elapsed = time.monotonic() - start
    summary = json.loads(run.stdout.splitlines()[-1])
    if summary.get("devices") != found:
        sys.exit(f"scan_bench: {summary.get('devices')} devices found, not {found}: {run.stdout[-500:]}")
    return elapsed, summary["maxMicroseconds"] / 1e6


def main():
    if shutil.which("socat") is None:
        sys.exit("scan_bench: socat is missing (scripts/install-deps)")
    os.makedirs(OUT, exist_ok=True)
    rows = []

    socat, link = silent_pty()
    try:
        stations = 247
        character = 11 / 9600  # 8 data bits, even parity, 1 stop bit
        bound = stations * (8 * character + TURNAROUND_MS / 1000)
        elapsed, announced = timed_scan("--port", link, "--baud", "9600", "--parity", "even")
        rows.append(("247 stations, 9600 8E1, silent pty", "rtu", bound, elapsed, announced,
                     "+ 0.25 s for a late answer after the last try"))
    finally:
        socat.terminate()
        socat.wait()

    # Every station answers, each beginning just inside the turnaround: the tries run longest, and
    # the announced maximum must still hold.
    socat, link = silent_pty()
    serve_log = open(os.path.join(OUT, "scan_bench.serve.log"), "w")
    other = os.path.join(OUT, "scan_bench.other")
    stations = [a for station in range(1, 248) for a in ("--station", str(station))]
    serve = subprocess.Popen([RTUADDR, "serve", "--port", other, "--delay", str(TURNAROUND_MS - 10), *stations],
                             stdout=serve_log, stderr=subprocess.STDOUT)
    try:
        for _ in range(100):
            with open(serve_log.name) as log:
                if "serving" in log.read():
                    break
            time.sleep(0.05)
        elapsed, announced = timed_scan("--port", link, "--baud", "9600", "--parity", "even", found=247)
        rows.append(("247 stations all answering after 40 ms, serve on a pty", "answering", None, elapsed,
                     announced, ""))
    finally:
        serve.terminate()
        serve.wait()
        serve_log.close()
        socat.terminate()
        socat.wait()

    server = MuteServer()
    try:
        ids = 50
        bound = ids * TURNAROUND_MS / 1000
        elapsed, announced = timed_scan("--tcp", f"127.0.0.1:{server.port}", "--stations", f"1-{ids}")
        rows.append(("50 unit ids, TCP that never answers", "tcp", bound, elapsed, announced, ""))
    finally:
        server.close()

    print("| scan | bound | before | after | after / bound | announced | after within it | note |")
    print("| --- | --- | --- | --- | --- | --- | --- | --- |")
    for label, key, bound, elapsed, announced, note in rows:
        before, before_announced = BEFORE[key]
        bound_text, before_ratio, ratio = "-", "", "-"
        if bound is not None:
            bound_text, before_ratio, ratio = f"{bound:.2f} s", f"{before / bound:.2f}x; ", f"{elapsed / bound:.2f}x"
        print(f"| {label} | {bound_text} | {before:.2f} s ({before_ratio}announced {before_announced:.2f} s) "
              f"| {elapsed:.2f} s | {ratio} | {announced:.2f} s | {'yes' if elapsed <= announced else 'NO'} | {note} |")
    print()
    print("Wall time of the whole command, start-up included; the bound is each try's request on the wire")
    print(f"and the {TURNAROUND_MS} ms turnaround; the announced maximum holds every try read to its end.")


main()
