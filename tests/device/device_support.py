"""What the device test scripts share: their arguments, the failures they gather, the tool run
with a deadline, the fixtures' state files, and the Modbus RTU CRC computed here, apart from the
tool's own.

  SCRIPT.py --group NAME --rtuaddr PATH --state DIR --source DIR [--server PATH]

A script ends with run_group(globals()): the group named by --group runs, then "ok" is printed,
or the number of failures with exit status 1.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

import device_fixture

# The script's arguments, filled in place by parse_arguments so that `from device_support
# import ARGS` sees them.
ARGS = argparse.Namespace()
FAILURES = []
DIRECTORIES = []  # the scratch directories, removed by run_group


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def parse_arguments(server_required=False):
    parser = argparse.ArgumentParser()
    for name in ("--group", "--rtuaddr", "--state", "--source"):
        parser.add_argument(name, required=True)
    parser.add_argument("--server", required=server_required,
                        help="the libmodbus test server, for the groups that start their own")
    parser.parse_args(namespace=ARGS)


def finish():
    if FAILURES:
        print(f"{len(FAILURES)} failure(s)")
        sys.exit(1)
    print("ok")


def run_group(names, setup=None, cleanup=None, server_required=False):
    """Reads the arguments, runs setup and names["group_" + --group], then cleanup and the removal
    of the scratch directories (even when the group raised), then says how it went."""
    parse_arguments(server_required)
    if setup is not None:
        setup()
    try:
        names["group_" + ARGS.group]()
    finally:
        if cleanup is not None:
            cleanup()
        for directory in DIRECTORIES:
            shutil.rmtree(directory, ignore_errors=True)
    finish()


def scratch_directory(prefix):
    """A directory of the test's own, removed when the group ends."""
    directory = tempfile.mkdtemp(prefix=prefix)
    DIRECTORIES.append(directory)
    return directory


def written(directory, name, text):
    """The path of the file name in directory, made to hold text."""
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def own_pty_pair(prefix):
    """A socat pty pair of the test's own, made by the fixture's pty_pair in a scratch directory
    of its own: socat's process, the device end and the client end, once socat has set both raw
    and without echo."""
    return device_fixture.pty_pair(scratch_directory(prefix), "line")


def tool(*arguments, stdin=None, timeout=60):
    return subprocess.run([ARGS.rtuaddr, *arguments], capture_output=True, text=True, timeout=timeout,
                          input=stdin)


def state(kind):
    """The state file a fixture of device_fixture.py wrote for the peer KIND."""
    with open(os.path.join(ARGS.state, kind + ".json")) as f:
        return json.load(f)


def device_file(name):
    """A file of tests/device in the source tree."""
    return os.path.join(ARGS.source, "tests", "device", name)


def terminal_output(process, master, seconds=30):
    """All that process wrote to the terminal of the pty whose master end is master, read once it
    has ended (a process still running after seconds is killed, and the wait's timeout raised);
    master is closed."""
    out = b""
    try:
        process.wait(timeout=seconds)
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break  # the process has ended and closed the terminal
            if not chunk:
                break
            out += chunk
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(master)
    return out


def crc(frame):
    """The Modbus RTU CRC of a frame, low byte first as it goes on the line."""
    value = 0xFFFF
    for byte in frame:
        value ^= byte
        for _ in range(8):
            value = (value >> 1) ^ 0xA001 if value & 1 else value >> 1
    return bytes([value & 0xFF, value >> 8])
