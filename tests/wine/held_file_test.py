#!/usr/bin/env python3
"""A tag list or a device map that another program holds open (hold_file.exe, as Excel holds a
workbook it shows) is named as such by rtuaddr.exe, not as "Permission denied".

    held_file_test.py --exe PATH --hold PATH --wine PATH
"""
import argparse
import os
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    for name in ("--exe", "--hold", "--wine"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as workdir:
        path = os.path.join(workdir, "tags.csv")
        with open(path, "w", encoding="ascii") as f:
            f.write("address,type\nW40001,int16\n")
        for command in (["lint", "tags.csv"], ["plan", "W40001", "--device-map", "tags.csv"]):
            holder = subprocess.Popen([args.wine, args.hold, "tags.csv"], cwd=workdir, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, text=True)
            try:
                if holder.stdout.readline().strip() != "held":
                    failures.append("hold_file.exe did not hold the file")
                    continue
                done = subprocess.run([args.wine, args.exe, *command], cwd=workdir, capture_output=True, timeout=120)
                out = (done.stdout + done.stderr).decode("utf-8", "replace").replace("\r\n", "\n")
                print("$ rtuaddr.exe %s  (tags.csv held)\n%s[exit %d]" % (" ".join(command), out, done.returncode))
                if done.returncode != 3 or "tags.csv is open in another program (close it there)" not in out:
                    failures.append("rtuaddr.exe %s: %s" % (" ".join(command), out))
            finally:
                holder.stdin.close()
                holder.wait(timeout=30)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
