#!/usr/bin/env python3
"""lint at the speed of reading the file: the instructions of `rtuaddr lint` on generated tag lists
as a ratio to those of `cut -d, -f1` on the same file (valgrind --tool=callgrind, whole runs), the
instructions per line from 1 M to 5 M names, and those of a 10-line list over 10 stations; the CPU
times of the same runs beside them, for information.  Prints one Markdown table with each target
and whether it is met.  Run by scripts/bench.

  lint_bench.py RTUADDR OUT_DIR [CPU]
"""
import os
import shutil
import subprocess
import sys

RTUADDR, OUT = sys.argv[1], sys.argv[2]
CPU = sys.argv[3] if len(sys.argv) > 3 else None
REPEATS = 7

# The figures before this round, measured the same way (instructions of whole runs).
BEFORE = {"typed": "5.04x", "names": "4.09x", "flat": "2,148 to 2,159 a line (+0.5 %)", "small": "0.51 M",
          "quoted": "9.15x"}

IEC_TYPES = [("INT", 1), ("UINT", 1), ("WORD", 1), ("DINT", 2), ("REAL", 2)]


def typed_list(path, lines):
    """A CSV with IEC type names over 71 stations, each station's items one after the other."""
    cursor = [40001] * 72
    with open(path, "w") as f:
        f.write("Address,Type\n")
        for i in range(lines):
            station = i % 71 + 1
            name, size = IEC_TYPES[(i // 71) % len(IEC_TYPES)]
            f.write(f"{station}@W{cursor[station]},{name}\n")
            cursor[station] += size


def named_list(path, lines):
    """A CSV of distinct tag names over 247 stations."""
    with open(path, "w") as f:
        f.write("Name,Address,Type\n")
        for i in range(lines):
            f.write(f"Tag_{i:07d},{i % 247 + 1}@W{40001 + i // 247},INT\n")


def quoted_list(path, lines):
    """named_list with each name quoted around a comma: every record is read byte by byte, the
    quote state carried from one to the next, instead of taken whole as a line of the block."""
    with open(path, "w") as f:
        f.write("Name,Address,Type\n")
        for i in range(lines):
            f.write(f'"Tag, {i:07d}",{i % 247 + 1}@W{40001 + i // 247},INT\n')


def small_list(path):
    with open(path, "w") as f:
        f.write("Address,Type\n")
        for i in range(10):
            f.write(f"{i + 1}@W{40001 + i},INT\n")


def best(command):
    """The least CPU time (user and system) of the command over the runs: on a busy machine the
    wall time measures the other processes too."""
    pinned = ["taskset", "-c", CPU] if CPU and shutil.which("taskset") else []
    fastest = float("inf")
    for _ in range(REPEATS):
        process = subprocess.Popen(pinned + command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, _, usage = os.wait4(process.pid, 0)
        fastest = min(fastest, usage.ru_utime + usage.ru_stime)
    return fastest


def instructions(command):
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *command],
                            capture_output=True, text=True, check=False)
    for line in result.stderr.splitlines():
        if "Collected :" in line:
            return int(line.split(":")[-1])
    raise RuntimeError("callgrind counted nothing for " + " ".join(command))


def main():
    os.makedirs(OUT, exist_ok=True)
    files = {name: os.path.join(OUT, name)
             for name in ("typed.csv", "names1m.csv", "names5m.csv", "quoted.csv", "small.csv")}
    if not os.path.exists(files["typed.csv"]):
        typed_list(files["typed.csv"], 1_000_000)
    if not os.path.exists(files["names1m.csv"]):
        named_list(files["names1m.csv"], 1_000_000)
    if not os.path.exists(files["names5m.csv"]):
        named_list(files["names5m.csv"], 5_000_000)
    if not os.path.exists(files["quoted.csv"]):
        quoted_list(files["quoted.csv"], 1_000_000)
    small_list(files["small.csv"])

    if not shutil.which("valgrind"):
        print("lint: valgrind is not installed (scripts/install-deps with RTUADDR_DEPS=bench)")
        return
    rows = []
    for key, label, name, target in [
        ("typed", "CSV with IEC types over 71 stations, 1 M lines", "typed.csv", 3.0),
        ("names", "1 M distinct tag names", "names1m.csv", 4.0),
        ("quoted", "1 M distinct tag names, quoted", "quoted.csv", 10.0),
    ]:
        cut = instructions(["cut", "-d,", "-f1", files[name]])
        lint = instructions([RTUADDR, "lint", files[name]])
        ratio = lint / cut
        cut_time = best(["cut", "-d,", "-f1", files[name]])
        lint_time = best([RTUADDR, "lint", files[name]])
        rows.append((label, BEFORE[key], f"{ratio:.2f}x ({lint / 1e6:,.0f} M, cut {cut / 1e6:,.0f} M)",
                     f"<= {target:.0f}x", "yes" if ratio <= target else "**no**",
                     f"{lint_time / cut_time:.2f}x ({lint_time * 1000:.0f} ms, cut {cut_time * 1000:.0f} ms)"))
    one = instructions([RTUADDR, "lint", files["names1m.csv"]]) / 1e6
    five = instructions([RTUADDR, "lint", files["names5m.csv"]]) / 5e6
    growth = five / one - 1
    rows.append(("instructions per line, 1 M to 5 M names", BEFORE["flat"],
                 f"{one:,.0f} to {five:,.0f} a line ({growth * 100:+.1f} %)", "within 5 %",
                 "yes" if abs(growth) <= 0.05 else "**no**", ""))
    small = instructions([RTUADDR, "lint", files["small.csv"]])
    rows.append(("10-line list over 10 stations, instructions", BEFORE["small"], f"{small / 1e6:.2f} M", "< 1 M",
                 "yes" if small < 1_000_000 else "**no**", ""))

    print("| lint | before | now | target | met | CPU time, for information |")
    print("|---|---|---|---|---|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()
    print("Instructions of whole runs under callgrind, cut -d, -f1 on the same file in the same run; the CPU")
    print(f"times (user + system) are the least of {REPEATS} runs.  The 10-line list counts the tool's start.")


if __name__ == "__main__":
    main()
