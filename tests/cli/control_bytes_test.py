#!/usr/bin/env python3
"""Every control byte (C0, DEL, and C1 as UTF-8 and as single bytes) in every position of
addresses of every shape, given to lint, translate and plan in a list (CSV with a bool and an
int16 type column, and a plain list, in the driver's notation and in others) and to check, parse
and translate as arguments: no raw control byte reaches their reports, text or --json (the list
that translate FILE writes out keeps its cells as they are: it is a file, not a report).

  control_bytes_test.py --rtuaddr PATH
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

PARSER = argparse.ArgumentParser()
PARSER.add_argument("--rtuaddr", required=True)
ARGS = PARSER.parse_args()

CONTROLS = [bytes([c]) for c in range(0x20)] + [b"\x7f"] + [bytes([0xC2, c]) for c in range(0x80, 0xA0)] + \
    [bytes([c]) for c in range(0x80, 0xA0)]
# Addresses of each shape: word, register bit, bit, with a station and a link, in other notations
# (a bool type column makes a register address one that needs a bit number).
BASES = [b"W40001", b"W40001.3", b"B10001", b"2@W40001", b"1#2@W40001", b"1#2@W40020.0", b"40001", b"400001",
         b"4x00001", b"HR0", b"FC3:256", b"%MW100", b"40001.5",
         # Texts that hold a second link: the address after the last "#" is judged, the whole text shown.
         b"1#2@x#W40", b"1#0+0@A.@H#W40"]


def raw_control(output):
    """The first raw control byte of the output and the line around it, or None."""
    for i, byte in enumerate(output):
        c1 = 0x80 <= byte < 0xA0 and (i == 0 or output[i - 1] != 0xC2)  # a single C1 byte
        c1_utf8 = byte == 0xC2 and i + 1 < len(output) and 0x80 <= output[i + 1] < 0xA0
        if (byte < 0x20 and byte != 0x0A) or byte == 0x7F or c1 or c1_utf8:
            start = output.rfind(b"\n", 0, i) + 1
            return output[start:i + 40]
    return None


def judged(arguments, what, list_out):
    """The failures of one run: the first raw control byte of each stream it writes."""
    result = subprocess.run([ARGS.rtuaddr, *arguments], capture_output=True, timeout=120)
    # translate FILE writes the list itself, rewritten, for a file: its cells stay as they are.
    streams = [("errors", result.stderr)] + ([] if list_out else [("output", result.stdout)])
    found = [(stream, raw_control(output)) for stream, output in streams]
    return ["%s (%s): %r" % (what, stream, raw) for stream, raw in found if raw is not None]


def main():
    failures = []
    runs = []

    def run(arguments, what, list_out=False):
        runs.append((arguments, what, list_out))

    addresses = [base[:at] + control + base[at:] for base in BASES for at in range(len(base) + 1)
                 for control in CONTROLS]
    folder = tempfile.mkdtemp(prefix="rtuaddr-control-bytes-")
    # In a list a line ends at \n and \r, and a file with NUL is no tag list: those three are
    # given as arguments only (NUL not at all: no argument holds it).
    listed = [a for a in addresses if b"\n" not in a and b"\r" not in a and b"\x00" not in a]
    plain = os.path.join(folder, "tags.txt")
    with open(plain, "wb") as out:
        out.write(b"\n".join(listed) + b"\n")
    lists = [plain]
    for type_name in (b"bool", b"int16"):
        path = os.path.join(folder, "tags-%s.csv" % type_name.decode())
        with open(path, "wb") as out:
            out.write(b"name,address,type\n")
            for n, address in enumerate(listed):
                out.write(b'"T%d",' % n + b'"' + address.replace(b'"', b'""') + b'",' + type_name + b"\n")
        lists.append(path)
    for path in lists:
        for notation in ([], ["--from", "auto"], ["--from", "ref5"], ["--from", "zero-based"],
                         ["--from", "schneider"]):
            for command in ("lint", "translate", "plan"):
                for json in ([], ["--json"]):
                    if command == "plan" and notation:
                        continue  # plan reads the driver's notation only
                    run([command, path, *notation, *json],
                        " ".join([command, os.path.basename(path), *notation, *json]), command == "translate")
    for address in addresses:
        if b"\x00" in address:
            continue  # no argument can hold NUL
        for command in (["check"], ["check", "--kind", "bit"], ["parse"], ["translate"]):
            run([*command, address], "%s %r" % (" ".join(command), address))
    # Tens of thousands of short runs: side by side, as many as the machine has cores.
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(2, os.cpu_count() or 2)) as pool:
        for found in pool.map(lambda run_arguments: judged(*run_arguments), runs):
            failures.extend(found[:max(0, 20 - len(failures))])
    print("%d runs over %d addresses" % (len(runs), len(addresses)))
    for failure in failures:
        print("FAIL: a raw control byte in " + failure)
    print("%d passed, %d failed" % (0 if failures else 1, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
