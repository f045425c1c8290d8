#!/usr/bin/env python3
"""rtuaddr.exe on Wine's COM8 and the Linux tool on the same pty, each against the same
misbehaving device (tests/device/fake_device.py), held to one table (tests/device/device_cases.py);
then rtuaddr.exe's scan of a noisy line, of devices that answer late, and its --identify of a device without 0x2B/0x0E (the
libmodbus test server, slow to answer: --turnaround 1000), which must ask 0x11 after the exception.

    device_cases_test.py --linux PATH --exe PATH --wine PATH --source DIR --server PATH

Prints the table of what each tool said.  Exit 77 (skipped) when the Linux tool has not been built.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device"))
from device_cases import CASES, shown  # noqa: E402
from peer_pair import cross_arguments, end, wine_serial_line  # noqa: E402

FAKE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device", "fake_device.py")
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what)


def started(command):
    """A peer that prints "ready" (or the simulator's "serving ...") once its end of the line is open."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if line.strip() != "ready" and not line.startswith("serving"):
        end(process)
        raise RuntimeError("%s did not start: %r" % (command, line))
    return process


def run(command):
    done = subprocess.run(command, capture_output=True, timeout=120)
    out = (done.stdout + done.stderr).decode("utf-8", "replace")
    return done.returncode, out.replace("\r\n", "\n")


def each_side(args, workdir, peer, arguments):
    """(code, output) of the Linux tool and of rtuaddr.exe, each on a new line with a new peer."""
    outcomes = []
    for windows in (False, True):
        with wine_serial_line(workdir, "COM8") as (windows_end, linux_end):
            device = started(peer(linux_end))
            try:
                tool = [args.wine, args.exe] + arguments + ["--port", "COM8"] if windows else \
                    [args.linux] + arguments + ["--port", windows_end]
                outcomes.append(run(tool))
            finally:
                end(device)
    return outcomes


def reads(args, workdir):
    table = []
    for name, fake, arguments, verdict in CASES:
        sides = each_side(args, workdir, lambda end_: [sys.executable, FAKE, *fake, "--pty", end_],
                          ["read", *arguments])
        for tool, (code, out) in zip(("rtuaddr", "rtuaddr.exe"), sides):
            problem = verdict(code, out)
            check(problem is None, "%s, %s: %s:\n%s" % (name, tool, problem, out))
        table.append((name, sides))
    print("| case | Linux rtuaddr | rtuaddr.exe under Wine |\n|---|---|---|")
    for name, sides in table:
        cells = [shown(out).strip().replace("\n", " / ").replace("|", "\\|") for _, out in sides]
        print("| %s | %s | %s |" % (name, cells[0], cells[1]))


def scans(args, workdir):
    noisy = each_side(args, workdir, lambda end_: [sys.executable, FAKE, "noise", "--pty", end_],
                      ["scan", "--stations", "1-3", "--baud", "9600", "--parity", "even"])
    for tool, (code, out) in zip(("rtuaddr", "rtuaddr.exe"), noisy):
        print("$ %s scan of a noisy line\n%s" % (tool, out))
        check(code == 1 and "3 tries, 0 devices, 0 silent, 0 wrong CRC, 3 garbage" in out and
              "noise at 1 setting hints at a device that talks at a setting not tried" in out,
              "%s counts the noise: %s" % (tool, out))
    # An echoing adapter scanned as a clean line: each try's garbage is its request's echo, named
    # as such (not taken for a device's noise); --turnaround 500 keeps station 2's answer, which
    # comes behind its echo, inside its try on a slow run.
    echoed = each_side(args, workdir, lambda end_: [args.linux, "serve", "--port", end_, "--echo", "--station", "2"],
                       ["scan", "--stations", "1-3", "--baud", "9600", "--parity", "even", "--echo", "off",
                        "--turnaround", "500"])
    for tool, (code, out) in zip(("rtuaddr", "rtuaddr.exe"), echoed):
        print("$ %s scan --echo off of an echoing line\n%s" % (tool, out))
        check(code == 1 and "3 garbage (3 were the request's own echo: the line echoes what is sent, scan it with "
              "--echo auto)" in out and "0 devices; the line echoes what is sent: scan it with --echo auto" in out
              and "noise" not in out, "%s names the echo: %s" % (tool, out))
    identified = each_side(args, workdir, lambda end_: [args.server, "rtu", end_, "4"],
                           ["scan", "--stations", "3-4", "--baud", "9600", "--parity", "even", "--identify",
                            "--turnaround", "1000"])
    for tool, (code, out) in zip(("rtuaddr", "rtuaddr.exe"), identified):
        print("$ %s scan --identify of the libmodbus server\n%s" % (tool, out))
        check(code == 0 and "found         station 4 at 9600 baud" in out and "  0x11        server id " in out,
              "%s identifies by 0x11 after 0x2B/0x0E: %s" % (tool, out))
    check(shown(identified[0][1]) == shown(identified[1][1]), "both tools say the same of the libmodbus server")
    # The Linux simulator answering 60 ms late, past a try's wait of --turnaround 10: the late
    # answers still prove the devices, and the scan says the turnaround is too short.
    late = each_side(args, workdir,
                     lambda end_: [args.linux, "serve", "--port", end_, "--station", "3", "--station", "6",
                                   "--delay", "60"],
                     ["scan", "--stations", "1-6", "--baud", "9600", "--parity", "even", "--turnaround", "10"])
    for tool, (code, out) in zip(("rtuaddr", "rtuaddr.exe"), late):
        print("$ %s scan of stations that answer late\n%s" % (tool, out))
        check(code == 0 and out.count("answers holding register 40001 late, after its try's wait: raise "
                                      "--turnaround") == 2 and "6 tries, 2 devices (2 late), 4 silent" in out,
              "%s finds the late devices: %s" % (tool, out))


def main():
    args = cross_arguments("--source", "--server")
    if args is None:
        return 77
    with tempfile.TemporaryDirectory() as workdir:
        reads(args, workdir)
        scans(args, workdir)
    print("%d failed" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
