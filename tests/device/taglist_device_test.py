#!/usr/bin/env python3
"""Tag lists as HMI and SCADA tools export them, read end to end: against the server on libmodbus's
own slave API (tests/device/libmodbus_server.c, station 1 on RTU and every unit over TCP), whose
values are known, and against `rtuaddr serve`.  Each fixture is a list that a reader of one column
too few would read wrong without a word; the values that come back show which column was read.

  taglist_device_test.py --group NAME --rtuaddr PATH --state DIR --source DIR
"""
import csv
import io
import json
import os
import subprocess
import tempfile

from device_fixture import free_port, lines_of, next_line

from device_support import ARGS, check, run_group, state, tool


def values_of(result):
    """name (or address) -> value text, or "error: ..." for a tag not read, from read --csv."""
    rows = csv.DictReader(io.StringIO(result.stdout))
    return {row["name"] or row["address"]: row["value"] if not row["error"] else "error: " + row["error"]
            for row in rows}


# What the libmodbus server holds at the start (libmodbus_server.c), and which the other groups do not
# write: holding registers 40001 to 40005, input register 30001, coil 1 and discrete input 10002.
#
# Each case: title, the list's file name and bytes, options, exit status, the values read by tag name,
# and a text stderr must hold ("" for nothing).
LIBMODBUS_CASES = [
    ("a Format column is the type column",
     "format.csv", "Name,Register,Format\nSpeed,W40001,UInt16\nPressure,W40004,Float\nTotal,W40002,Int32\n", [],
     0, {"Speed": "1234", "Pressure": "2.5", "Total": "-100000"}, ""),
    ("no type column: said, with the type assumed",
     "notype.csv", "Name,Register\nSpeed,W40001\nPressure,W40004\n", [],
     0, {"Speed": "1234", "Pressure": "16416"},
     "no type column: each data type is inferred from its address (bool for B or \".\", else int16)"),
    ("no type column under --strict: an error, nothing read",
     "notype.csv", "Name,Register\nSpeed,W40001\n", ["--strict"], 2, {}, "no type column"),
    ("the Unit ID column wins over --station",
     "units.csv", "Tag Name,Unit ID,Address,Data Type\nSpeed,1,W40001,UINT\nFlow,1,W40004,REAL\n",
     ["--station", "9"], 0, {"Speed": "1234", "Flow": "2.5"}, ""),
    ("a station column named by --station-column",
     "units.csv", "Tag,Where,Address,Type\nSpeed,1,W40001,uint16\n", ["--station", "9", "--station-column", "where"],
     0, {"Speed": "1234"}, ""),
    ("a station in the address wins over its column, with a warning",
     "units.csv", "Tag,Slave ID,Address,Type\nSpeed,7,1@W40001,uint16\n", [],
     0, {"Speed": "1234"}, "the address names station 1, its station column 7: station 1 is used"),
    ("Excel's sep= line and empty rows",
     "excel.csv", "sep=;\r\n;;;\r\nName;Address;Type\r\n;;;\r\nSpeed;W40001;uint16\r\n\"\";\"\";\r\nRun;B1;bool\r\n",
     [], 0, {"Speed": "1234", "Run": "1"}, ""),
    ("trailing blanks of a reference go with its translation",
     "blanks.csv", "Name,Address,Type\nSpeed,40001 ,uint16\nTotal,\t400002\t,int32\n", ["--from", "ref"],
     0, {"Speed": "1234", "Total": "-100000"}, ""),
    ("a trailing blank in the driver's notation is refused as lint refuses it",
     "blanks.csv", "Name,Address,Type\nSpeed,W40001 ,uint16\nRun,B1,bool\n", [],
     1, {"Speed": "error: the register number \"40001 \" has 6 characters, at most 5; it holds a blank at "
                   "character 7", "Run": "1"}, ""),
    ("one-based designators",
     "scada.csv", "Name,Address,Type\nSpeed,HR1,uint16\nTotal,HR2,int32\nInput,IR1,int16\nRun,C1,bool\n",
     ["--from", "one-based"], 0, {"Speed": "1234", "Total": "-100000", "Input": "-123", "Run": "1"}, ""),
    ("a designator counted from 1 or 0 is not guessed",
     "scada.csv", "Name,Address,Type\nSpeed,HR1,uint16\nFirst,HR0,uint16\n", ["--from", "auto"],
     1, {"Speed": "error: HR1 reads two ways: counted from 0 (--from zero-based) it is W40002; counted from 1 "
                   "(--from one-based) it is W40001", "First": "1234"}, ""),
    ("a device manual's function-code column with hexadecimal addresses",
     "manual.csv", "Name,Function,Address,Type\nSpeed,FC3,0x0000,uint16\nFlow,FC03,0x0003,float\n"
                   "Input,4,0x0000,int16\nFeedback,0x02,0x0001,bool\n",
     [], 0, {"Speed": "1234", "Flow": "2.5", "Input": "-123", "Feedback": "1"}, ""),
    ("a list of two links on one port is refused",
     "links.csv", "Name,Address,Type\nNear,1#1@W40001,uint16\nFar,2#1@W40001,uint16\n", [],
     2, {}, "the tags lie on links 1 and 2, but one port or connection serves one link: choose its tags with "
            "--link N, or give each link its line with --line N=CONNECTION"),
    ("--link reads the tags of the link the port serves",
     "links.csv", "Name,Address,Type\nNear,1#1@W40001,uint16\nFar,2#1@W40004,float\n", ["--link", "2"],
     0, {"Far": "2.5"}, ""),
    ("a Link column",
     "links.csv", "Name,Link,Address,Type\nNear,1,W40001,uint16\nFar,2,W40004,float\n", ["--link", "1"],
     0, {"Near": "1234"}, ""),
]


def group_lists_libmodbus():
    peers = state("libmodbus")
    targets = [["--port", peers["port"], "--timeout", "500"], ["--tcp", f"127.0.0.1:{peers['tcp']}"]]
    with tempfile.TemporaryDirectory() as directory:
        for title, name, content, options, status, values, error in LIBMODBUS_CASES:
            path = os.path.join(directory, name)
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(content)
            for target in targets:
                result = tool("read", path, "--csv", *options, *target)
                got = values_of(result) if status != 2 else {}
                check(result.returncode == status and got == values and error in result.stderr
                      and (error or result.stderr == ""),
                      f"{title} ({target[0]}): exit {result.returncode}, {got}, stderr {result.stderr!r}")
        # The same list from standard input, for plan, read and poll.
        content = "Name;Address;Type\nSpeed;W40001;uint16\n"
        result = tool("read", "-", "--csv", *targets[1], stdin=content)
        check(result.returncode == 0 and values_of(result) == {"Speed": "1234"}, f"read -: {result.stdout}{result.stderr}")
        result = tool("plan", "-", "--json", stdin=content)
        check(result.returncode == 0 and json.loads(result.stdout)["requests"][0]["tags"][0]["name"] == "Speed",
              f"plan -: {result.stdout}{result.stderr}")
        result = tool("poll", "-", "--interval", "0.01", "--count", "1", *targets[1], stdin=content)
        check(result.returncode == 0 and "Speed (W40001) = 1234" in result.stdout, f"poll -: {result.stdout}{result.stderr}")


def serve(arguments):
    """rtuaddr serve --tcp on a free port with the arguments; the process and its port, once it serves."""
    port = free_port()
    process = subprocess.Popen([ARGS.rtuaddr, "serve", "--tcp", str(port), *arguments], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True)
    banner = next_line(lines_of(process), 20)
    check(banner.startswith("serving"), f"serve {arguments}: {banner!r}")
    return process, port


def group_lists_serve():
    """The HMI export of examples/ read with --from ref from rtuaddr serve, every tag with its value;
    serve --values finds its value column by name and takes a spreadsheet's TRUE."""
    example = os.path.join(ARGS.source, "examples", "hmi-export.csv")
    planned = tool("plan", example, "--from", "ref", "--json")
    plan = json.loads(planned.stdout)
    check(planned.returncode == 0 and plan["notRead"] == [] and planned.stderr == "",
          f"plan of the HMI export: {planned.returncode} {plan['notRead']} {planned.stderr}")
    with tempfile.TemporaryDirectory() as directory:
        values = os.path.join(directory, "values.csv")
        with open(values, "w", encoding="utf-8") as f:
            f.write("sep=;\nTag Name;Address;Data Type;Initial Value\n"
                    "Run;B1;BOOL;TRUE\nFlow;W30001;REAL;12.5\nLevel;W30003;UINT;850\nEnergy;W40031;LREAL;-0.25\n"
                    "Hours;W65533;UDINT;4000000000\nBit;W40020.0;BOOL;On\n")
        process, port = serve(["--values", values])
        try:
            result = tool("read", example, "--from", "ref", "--csv", "--tcp", f"127.0.0.1:{port}")
            got = values_of(result)
            expected = {"Pump1_Run": "1", "Pump1_Running": "0", "Flow_Rate": "12.5", "Tank_Level": "850",
                        "Speed_Setpoint": "0", "Ramp_Up": "0", "Ramp_Down": "0", "Pressure_SP": "0",
                        "Pressure_Alarm": "0", "Control_Start": "1", "Energy": "-0.25", "Runtime_Hours": "4000000000",
                        "Service_Due": "0"}
            check(result.returncode == 0 and got == expected and result.stderr == "",
                  f"read of the HMI export: {result.returncode} {got} {result.stderr}")
        finally:
            process.terminate()
            process.wait()
        # A values file without a value column says so.
        with open(values, "w", encoding="utf-8") as f:
            f.write("Address,Type,Start\nW40001,int16,5\n")
        result = tool("serve", "--tcp", str(free_port()), "--values", values)
        check(result.returncode == 2 and result.stderr == f"rtuaddr: {values}: no value column (columns: \"Address\", "
              "\"Type\", \"Start\"); head it Value, Initial Value, Default\n", f"no value column: {result.stderr}")


def main():
    run_group(globals())


if __name__ == "__main__":
    main()
