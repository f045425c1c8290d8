#!/usr/bin/env python3
"""rtuaddr.exe's scan under Wine against the Linux simulator, over Modbus TCP and a serial line.

    scan_cross_test.py --linux PATH --exe PATH --wine PATH --source DIR

Over Modbus TCP rtuaddr.exe finds exactly the unit ids the Linux simulator answers as, with
their identification (0x2B/0x0E), and maps a station that serves a tag list with holes.  Over
a socat pty pair with Wine's COM7 on one end, a serial line of the tool's own as on Linux, it
finds the one station served and identifies it by 0x2B/0x0E too.  Exit 77 (skipped) when the Linux
tool has not been built.
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer_pair import cross_arguments, end, free_port, listening, wine_serial_line  # noqa: E402

FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what)


def run_exe(args, arguments):
    done = subprocess.run([args.wine, args.exe, *arguments], capture_output=True, timeout=300)
    text = done.stdout.decode("utf-8", "replace")
    check("\n" not in text.replace("\r\n", ""), "rtuaddr.exe %s: a line does not end CRLF" % " ".join(arguments))
    print("$ rtuaddr.exe %s\n%s[exit %d]" % (" ".join(arguments), text.replace("\r\n", "\n"), done.returncode))
    return done.returncode, text.replace("\r\n", "\n")


def wait_for(predicate, process):
    deadline = time.monotonic() + 60
    while not predicate():
        if process.poll() is not None or time.monotonic() > deadline:
            return False
        time.sleep(0.1)
    return True


def tcp(args):
    port = free_port()
    tags = os.path.join(args.source, "tests", "device", "scan_map_tags.csv")
    server = subprocess.Popen([args.linux, "serve", "--tcp", str(port), "--station", "2", "--station", "9",
                               "--identity", "Acme;PX-100;1.2", "--map", tags],
                              stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    try:
        if not wait_for(lambda: listening(port), server):
            check(False, "serve --tcp %d did not listen" % port)
            return
        code, text = run_exe(args, ["scan", "--tcp", "127.0.0.1:%d" % port, "--stations", "1-10", "--identify"])
        found = [line for line in text.splitlines() if line.startswith("found")]
        check(code == 0 and found == ["found         unit id 2: answers holding register 40001",
                                      "found         unit id 9: answers holding register 40001"], text)
        check(text.count("  vendor      Acme\n") == 2 and text.count("  revision    1.2\n") == 2, text)
        code, text = run_exe(args, ["scan", "--map", "--station", "9", "--tcp", "127.0.0.1:%d" % port,
                                    "--areas", "W40001-W40020,B1-B10"])
        present = [line for line in text.splitlines() if line.startswith("present")]
        check(code == 0 and present == ["present       W40001 to W40003: 3 holding registers",
                                        "present       W40010 to W40012: 3 holding registers",
                                        "present       B1 to B2: 2 coils", "present       B5: 1 coil"], text)
    finally:
        end(server)


def serial(args, workdir):
    with wine_serial_line(workdir, "COM7") as (_, linux_end):
        server = None
        try:
            log = os.path.join(workdir, "serve.log")
            with open(log, "w") as out:
                server = subprocess.Popen([args.linux, "serve", "--port", linux_end, "--station", "3",
                                           "--identity", "Acme;PX-100;1.2"], stdout=out, stderr=subprocess.STDOUT)
            if not wait_for(lambda: "serving" in open(log).read(), server):
                check(False, "serve did not open its end of the serial line")
                return
            code, text = run_exe(args, ["scan", "--port", "COM7", "--stations", "1-5", "--baud", "9600",
                                        "--parity", "even,none", "--identify", "--turnaround", "200"])
            check(text.startswith("scan          2 settings x 5 stations: 10 tries, at most 2.7 s and the "
                                  "identifications\n"), text)
            check(code == 0 and "found         station 3 at 9600 baud, 8 data bits, even parity, 1 stop bit: "
                                "answers holding register 40001\n" in text, text)
            check("  vendor      Acme\n  product     PX-100\n  revision    1.2\n" in text, text)
            check("setting       9600 baud, 8 data bits, even parity, 1 stop bit: 5 tries, 1 device, 4 silent" in text
                  and "none parity" not in text, text)
        finally:
            if server is not None:
                end(server)


def main():
    args = cross_arguments("--source")
    if args is None:
        return 77
    with tempfile.TemporaryDirectory() as workdir:
        tcp(args)
        serial(args, workdir)
    print("%d failed" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
