#!/usr/bin/env python3
"""Strings, BCD, arrays and every byte order, end to end against peers we did not write.

The tool reads the values that the libmodbus test server (libmodbus_server.c) holds, written there
register by register; it writes values of those types to the server, and Debian's mbpoll reads the
registers back raw; and the simulator's --values file takes the same types, checked with mbpoll too.

  value_types_test.py --group NAME --rtuaddr PATH --state DIR --source DIR
"""
import json
import re
import subprocess
import tempfile

from device_fixture import free_port, lines_of, next_line

from device_support import ARGS, check, run_group, state, tool, written


def mbpoll_registers(port, reference, count, table="4:hex"):
    """The registers (or coils, table 0) from reference on, as Debian's mbpoll reads them over TCP."""
    result = subprocess.run(["mbpoll", "-m", "tcp", "-p", str(port), "-a", "1", "-t", table, "-r", str(reference),
                             "-c", str(count), "-1", "127.0.0.1"], capture_output=True, text=True, timeout=30)
    values = re.findall(r"^\[(\d+)\]:\s+(\S+)$", result.stdout, re.MULTILINE)
    if result.returncode != 0 or len(values) != count:
        return f"mbpoll failed: {result.returncode} {result.stdout[-300:]} {result.stderr}"
    return [int(value, 16) if value.startswith("0x") else int(value) for _, value in values]


# What the libmodbus server holds from 40101 on: address, --type, --byte-order (None: the default), the values.
HELD = [
    ("W40101", "string[5]", None, ["PUMP1"]),
    ("W40104", "string[5]", "BADC", ["PUMP1"]),
    ("W40101", "string[6]", "DCBA", ["UPPM"]),  # each register's bytes swapped: "UP" "PM", then a NUL ends it
    ("W40107", "bcd16", None, ["1234"]),
    ("W40108", "bcd32", None, ["12345678"]),
    ("W40108", "bcd32", "CDAB", ["56781234"]),
    ("W40111", "int16[5]", None, ["1", "-2", "300", "-32768", "32767"]),
    ("W40116", "REAL[3]", None, ["1.5", "-2.25", "100"]),
    ("W40122", "int32", "ABCD", ["287454020"]),
    ("W40124", "int32", "BADC", ["287454020"]),
    ("W40126", "int32", "CDAB", ["287454020"]),
    ("W40128", "int32", "DCBA", ["287454020"]),
    ("W40126", "int32", None, ["860098850"]),  # the CDAB registers read as ABCD: 0x33441122
    ("W40130", "float", "ABCD", ["-2.5"]),
    ("W40132", "float", "BADC", ["-2.5"]),
    ("W40134", "float", "CDAB", ["-2.5"]),
    ("W40136", "float", "DCBA", ["-2.5"]),
    ("W40138", "uint64", "ABCD", ["72623859790382856"]),
    ("W40142", "uint64", "BADC", ["72623859790382856"]),
    ("W40146", "uint64", "CDAB", ["72623859790382856"]),
    ("W40150", "uint64", "DCBA", ["72623859790382856"]),
    ("W40154", "int16", "BADC", ["4386"]),
    ("W40154", "uint16", None, ["8721"]),
]


def group_libmodbus_types():
    peers = state("libmodbus")
    tcp = f"127.0.0.1:{peers['tcp']}"
    for target in (["--port", peers["port"]], ["--tcp", tcp]):
        for address, kind, order, values in HELD:
            order_option = ["--byte-order", order] if order else []
            result = tool("read", address, "--type", kind, *order_option, "--json", *target)
            answer = json.loads(result.stdout) if result.stdout else {}
            shown = [str(v) if not isinstance(v, float) else format(v, "g") for v in answer.get("values", [])]
            check(result.returncode == 0 and shown == values,
                  f"{target[0]} read {address} {kind} {order}: {result.stdout}{result.stderr}")
        # A tag list gives each tag its own type, length, count and byte order.
        with tempfile.TemporaryDirectory() as directory:
            path = written(directory, "types.csv",
                           "Tag Name;Address;Data Type;String Length;Array Size;Word Order\n"
                           "Name;W40101;String;5;;\n"
                           "Swapped;W40104;STRING[5];;;BADC\n"
                           "Batch;W40108;LBCD;;;\n"
                           "Levels;W40111;INT;;5;\n"
                           "Trend;W40116;REAL[3];;;\n"
                           "Low;W40126;DINT;;;low-first\n"
                           "Little;W40136;REAL;;;DCBA\n"
                           "Total;W40142;ULINT;;;badc\n")
            result = tool("read", path, "--json", *target)
            got = {json.loads(line)["name"]: json.loads(line).get("values") for line in result.stdout.splitlines()}
            check(result.returncode == 0 and got == {
                "Name": ["PUMP1"], "Swapped": ["PUMP1"], "Batch": [12345678], "Levels": [1, -2, 300, -32768, 32767],
                "Trend": [1.5, -2.25, 100], "Low": [287454020], "Little": [-2.5], "Total": [72623859790382856]},
                f"{target[0]} read a list with its types: {result.stdout}{result.stderr}")
        # A control byte from the device reaches no output raw: the table, --csv and --json escape it.
        for form, shown in (([], '"A\\u001b["'), (["--csv"], ",W40156,string[4],A\\u001b[,"),
                            (["--json"], '"values":["A\\u001b["]')):
            result = tool("read", "W40156", "--type", "string[4]", *form, *target)
            check(result.returncode == 0 and shown in result.stdout and "\x1b" not in result.stdout,
                  f"{target[0]} read a string with ESC {form}: {result.stdout!r}")
        # poll shows a string quoted, and gives it as a JSON string.
        result = tool("poll", "W40101", "--type", "string[5]", "--interval", "0.1", "--count", "1", *target)
        check(result.returncode == 0 and 'W40101 = "PUMP1"' in result.stdout, f"{target[0]} poll string: {result.stdout}")
        result = tool("poll", "W40101", "--type", "string[5]", "--interval", "0.1", "--count", "1", "--json", *target)
        first = json.loads(result.stdout.splitlines()[0]) if result.stdout else {}
        check(first.get("values") == ["PUMP1"], f"{target[0]} poll --json string: {result.stdout}{result.stderr}")
        # Registers that hold no BCD number fail the tag, with the registers named; the others are read.
        result = tool("read", "W40110", "W40107", "--type", "bcd16", "--csv", *target)
        check(result.returncode == 1
              and ",W40110,bcd16,,0x12A4 is no BCD number: each hexadecimal digit must be 0 to 9" in result.stdout
              and ",W40107,bcd16,1234," in result.stdout, f"{target[0]} bad BCD: {result.stdout}{result.stderr}")
        # The table shows a string quoted, the JSON gives it as a string.
        result = tool("read", "W40101", "--type", "string[5]", *target)
        check(result.returncode == 0 and result.stdout.splitlines()[1].split()[1:] == ["W40101", "string[5]", '"PUMP1"'],
              f"{target[0]} read string table: {result.stdout}")

    # Writes of every type, over TCP, each read back raw by mbpoll: the registers exactly as laid out.
    port = peers["tcp"]
    writes = [
        (["W40161", "AB-12", "--type", "string[6]"], 161, [0x4142, 0x2D31, 0x3200]),
        (["W40165", "AB-12", "--type", "string[6]", "--byte-order", "BADC"], 165, [0x4241, 0x312D, 0x0032]),
        (["W40170", "9876", "--type", "bcd16"], 170, [0x9876]),
        (["W40171", "12345678", "--type", "bcd32", "--byte-order", "CDAB"], 171, [0x5678, 0x1234]),
        (["W40173", "1.5,-2.25", "--type", "REAL[2]", "--byte-order", "DCBA"], 173, [0x0000, 0xC03F, 0x0000, 0x10C0]),
        (["W40177", "287454020", "--type", "int32", "--byte-order", "BADC"], 177, [0x2211, 0x4433]),
        (["W40179", "0x047F", "--type", "uint16"], 179, [0x047F]),
        (["W40180", "16#00FF", "--type", "int16"], 180, [0x00FF]),
        (["W40181", "2#0101", "--type", "uint16"], 181, [0x0005]),
        (["W40182", "1,-1,0b10000", "--type", "int16[3]"], 182, [0x0001, 0xFFFF, 0x0010]),
        (["W40185", "72623859790382856", "--type", "uint64", "--byte-order", "DCBA"], 185,
         [0x0807, 0x0605, 0x0403, 0x0201]),
        (["W40189", "0xFFFF", "--type", "int16", "--word-order", "low-first"], 189, [0xFFFF]),
    ]
    for arguments, reference, registers in writes:
        result = tool("write", *arguments, "--verify", "--tcp", tcp)
        check(result.returncode == 0 and "verified" in result.stdout,
              f"write {arguments}: {result.returncode} {result.stdout}{result.stderr}")
        held = mbpoll_registers(port, reference, len(registers))
        check(held == registers, f"write {arguments}: mbpoll reads {held}, not {registers}")
    # A neighbour of a write is left as it was: the string of 40161 stops at 40163.
    check(mbpoll_registers(port, 164, 1) == [0], "write string[6]: 40164 untouched")
    for text in ("TRUE", "off", "On"):
        result = tool("write", "B5", text, "--tcp", tcp)
        check(result.returncode == 0, f"write B5 {text}: {result.stdout}{result.stderr}")
        held = mbpoll_registers(port, 5, 1, table="0")
        check(held == [0 if text == "off" else 1], f"write B5 {text}: mbpoll reads {held}")
    # An array of coils is written in one request (0x0F).
    result = tool("write", "B6", "1,0,TRUE", "--type", "BOOL[3]", "--tcp", tcp)
    check(result.returncode == 0 and "(0x0F)" in result.stdout, f"write BOOL[3]: {result.stdout}{result.stderr}")
    held = mbpoll_registers(port, 6, 3, table="0")
    check(held == [1, 0, 1], f"write BOOL[3]: mbpoll reads {held}")
    # Values refused before anything is sent: too long a string, a wrong count, a BCD given in hex.
    refusals = [
        (["W40190", "PUMP-01", "--type", "string[6]"], "\"PUMP-01\" has 7 characters, more than the 6 of string[6]"),
        (["W40190", "1,2", "--type", "int16[3]"], "an array of 3 takes 3 values separated by commas, not 2"),
        (["W40190", "0x1234", "--type", "bcd16"], "a BCD value is written in decimal"),
        (["W40190", "0x10000", "--type", "uint16"], "\"0x10000\" has more than the 16 bits of uint16"),
        (["W40190", "1", "--type", "string"], "--type: a string needs its length: string[N]"),
    ]
    for arguments, message in refusals:
        result = tool("write", *arguments, "--tcp", tcp)
        check(result.returncode in (1, 2) and message in result.stderr, f"write {arguments}: {result.stderr}")
    check(mbpoll_registers(port, 190, 3) == [0, 0, 0], "refused writes sent nothing")


def group_engineering():
    """A list as real exports write it, read against the libmodbus server: two order columns, scaling, units, the
    names of types and orders; then scaled writes, Read Only refusals and a decimal comma, checked with mbpoll."""
    peers = state("libmodbus")
    tcp = f"127.0.0.1:{peers['tcp']}"
    with tempfile.TemporaryDirectory() as directory:
        path = written(directory, "export.csv",
                       "Tag Name;Address;Data Type;Byte Order;Word Order;Scale;Offset;Raw Low;Raw High;EU Low;EU High;"
                       "Units;Access\n"
                       "Temp;W40113;Int2;;;0,1;-40;;;;;\u00b0C;Read Only\n"
                       "Level;W40001;WORD;;;;;0;10000;0;100;%;R/W\n"
                       "Low;W40126;DINT;Big Endian;Low Word First;;;;;;;;\n"
                       "Swapped;W40134;Float (32 bit);Big Endian;Word Swap;;;;;;;;\n"
                       "Little;W40136;REAL32;Little Endian;;;;;;;;;\n"
                       "Bytes;W40132;Float4;Byte Swap;;;;;;;;;\n"
                       "Both;W40126;DINT;ABCD;low-first;;;;;;;;\n")
        result = tool("read", path, "--json", "--raw", "--tcp", tcp)
        rows = {json.loads(line)["name"]: json.loads(line) for line in result.stdout.splitlines()}
        got = {name: row.get("values") for name, row in rows.items()}
        check(result.returncode == 1 and got == {
            "Temp": [-10], "Level": [12.34], "Low": [287454020], "Swapped": [-2.5], "Little": [-2.5], "Bytes": [-2.5],
            "Both": None}, f"read a real export: {result.returncode} {got} {result.stderr}")
        check(rows.get("Temp", {}).get("units") == "\u00b0C" and rows["Temp"].get("raw") == ["012C"]
              and rows.get("Level", {}).get("units") == "%",
              f"read: units and raw registers beside the engineering value: {result.stdout}")
        check("disagree" in rows.get("Both", {}).get("error", ""), f"read: two orders that disagree: {rows.get('Both')}")
        # The table shows the value with its units.
        result = tool("read", path, "--tcp", tcp)
        check("-10 \u00b0C" in result.stdout and "12.34 %" in result.stdout, f"read table: {result.stdout}")
        # Writes take engineering values: Temp 25 is raw 650; a Read Only tag is refused and nothing is sent.
        result = tool("write", "--list", path, "Temp=25", "--tcp", tcp)
        check(result.returncode == 1 and "Read Only: not written (--force" in result.stderr,
              f"write a Read Only tag: {result.returncode} {result.stderr}")
        check(mbpoll_registers(peers["tcp"], 113, 1) == [300], "a refused Read Only write sent nothing")
        result = tool("write", "--list", path, "Temp=25", "Level=50", "--force", "--verify", "--tcp", tcp)
        check(result.returncode == 0 and "Temp=25 \u00b0C" in result.stdout and "verified" in result.stdout,
              f"write --force engineering values: {result.returncode} {result.stdout}{result.stderr}")
        check(mbpoll_registers(peers["tcp"], 113, 1) == [650] and mbpoll_registers(peers["tcp"], 1, 1) == [5000],
              "scaled writes: mbpoll reads raw 650 and 5000")
        # A value between two raw values is written as the nearer, and the warning says what the device then holds.
        result = tool("write", "--list", path, "Level=33.333", "--tcp", tcp)
        check(result.returncode == 0 and "Level (W40001): warning: 33.333 is raw 3333.3, written as the nearest whole "
              "raw value 3333, which reads 33.33" in result.stderr and mbpoll_registers(peers["tcp"], 1, 1) == [3333],
              f"write between two raw values: {result.returncode} {result.stderr}")
        tool("write", "--list", path, "Level=50", "--tcp", tcp)
        # A value whose raw value the type cannot hold is refused, nothing sent.
        result = tool("write", "--list", path, "Level=700", "--tcp", tcp)
        check(result.returncode == 1 and "700 is raw 70000: 70000 is outside the range of uint16" in result.stderr,
              f"write past the raw range: {result.stderr}")
        check(mbpoll_registers(peers["tcp"], 1, 1) == [5000], "a refused scaled write sent nothing")
        # An address with --scale/--offset, and a decimal comma on the command line.
        result = tool("write", "W40193", "12,5", "--type", "int16", "--scale", "0.1", "--decimal-comma", "--tcp", tcp)
        check(result.returncode == 0, f"write --scale --decimal-comma: {result.stdout}{result.stderr}")
        check(mbpoll_registers(peers["tcp"], 193, 1) == [125], "write --scale 0.1 of 12,5: raw 125")
        result = tool("write", "W40194", "1,5;-2,25", "--type", "REAL[2]", "--decimal-comma", "--tcp", tcp)
        check(result.returncode == 0 and mbpoll_registers(peers["tcp"], 194, 4) == [0x3FC0, 0, 0xC010, 0],
              f"write an array with a decimal comma: {result.stdout}{result.stderr}")
        result = tool("read", "W40193", "--scale", "0.1", "--json", "--tcp", tcp)
        check(result.returncode == 0 and json.loads(result.stdout)["values"] == [12.5], f"read --scale: {result.stdout}")
        # The four orders side by side: 40004 holds 2.5 high word first.
        result = tool("read", "W40004", "--type", "float", "--all-orders", "--json", "--tcp", tcp)
        answer = json.loads(result.stdout) if result.stdout else {}
        orders = answer.get("orders", {})
        check(result.returncode == 0 and answer.get("raw") == ["4020", "0000"] and orders.get("ABCD") == [2.5]
              and format(orders.get("CDAB", [0])[0], ".5g") == "2.3004e-41" and set(orders) == {"ABCD", "BADC", "CDAB",
                                                                                                 "DCBA"},
              f"read --all-orders --json: {result.stdout}{result.stderr}")
        result = tool("read", "W40004", "--type", "float", "--all-orders", "--tcp", tcp)
        check(result.returncode == 0 and result.stdout.splitlines()[:2] == ["W40004 float, registers 4020 0000",
                                                                           "  ABCD  2.5"],
              f"read --all-orders: {result.stdout}{result.stderr}")
        result = tool("read", path, "--all-orders", "--tcp", tcp)
        check(result.returncode == 2 and "--all-orders takes one ADDRESS" in result.stderr, f"--all-orders list: {result.stderr}")
        # Put back what the other groups read.
        for reference, value in ((113, "300"), (1, "1234"), (193, "0")):
            tool("write", f"W{40000 + reference}", value, "--tcp", tcp)
        tool("write", "W40194", "0,0", "--type", "REAL[2]", "--tcp", tcp)


def group_serve_types():
    """serve --values takes strings, BCD, arrays and the radix forms; mbpoll reads the registers it holds."""
    with tempfile.TemporaryDirectory() as directory:
        path = written(directory, "values.csv", 'address,value,type\n'
                                                'W40001,PUMP1,string[5]\n'
                                                'W40004,1234,bcd16\n'
                                                'W40005,12345678,LBCD\n'
                                                'W40007,"1.5,-2.25",REAL[2]\n'
                                                'W40011,0x047F,uint16\n'
                                                'W40012,16#FFFF,int16\n'
                                                'W40013,2#0101,WORD\n'
                                                'B3,TRUE,bool\n'
                                                'W40020.14,"1,1,1",bool[3]\n')
        port = free_port()
        serve = subprocess.Popen([ARGS.rtuaddr, "serve", "--tcp", str(port), "--values", path, "--byte-order", "CDAB"],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            lines = lines_of(serve)
            banner = next_line(lines, 20)
            check(banner.startswith("serving"), f"serve --values with types: {banner!r} {serve.poll()}")
            held = mbpoll_registers(port, 1, 13)
            expected = [0x5055, 0x4D50, 0x3100, 0x1234, 0x5678, 0x1234, 0x0000, 0x3FC0, 0x0000, 0xC010,
                        0x047F, 0xFFFF, 0x0005]
            check(held == expected, f"serve --values: mbpoll reads {held}, not {expected}")
            check(mbpoll_registers(port, 3, 1, table="0") == [1], "serve --values: coil 3 TRUE")
            # Three bits from 40020.14 on carry into 40021.0.
            held = mbpoll_registers(port, 20, 2)
            check(held == [0xC000, 0x0001], f"serve --values: register bits 40020.14 to 40021.0: {held}")
            result = tool("read", "W40001", "--type", "string[5]", "--tcp", f"127.0.0.1:{port}", "--csv")
            check(result.stdout.splitlines()[-1].rsplit(",", 1)[0] == ",1,W40001,string[5],PUMP1,", f"read back: {result.stdout}")
        finally:
            serve.terminate()
            serve.wait()
    # A ';' values file, as a spreadsheet saves it where the comma is the decimal mark: "12,5" is 12.5, an array's
    # values in one quoted cell are separated by ';', and a scaled row holds its engineering value.
    with tempfile.TemporaryDirectory() as directory:
        path = written(directory, "values.csv", 'address;value;type;scale;offset\n'
                                                'W40001;12,5;REAL;;\n'
                                                'W40003;"1,5;-2,25";REAL[2];;\n'
                                                'W40007;25;INT;0,1;-40\n')
        port = free_port()
        serve = subprocess.Popen([ARGS.rtuaddr, "serve", "--tcp", str(port), "--values", path],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            banner = next_line(lines_of(serve), 20)
            check(banner.startswith("serving"), f"serve a ';' values file: {banner!r} {serve.poll()}")
            held = mbpoll_registers(port, 1, 7)
            expected = [0x4148, 0x0000, 0x3FC0, 0x0000, 0xC010, 0x0000, 650]
            check(held == expected, f"serve a ';' values file: mbpoll reads {held}, not {expected}")
        finally:
            serve.terminate()
            serve.wait()
    # A value that does not fit its type stops the simulator before it serves, with the line named.
    with tempfile.TemporaryDirectory() as directory:
        path = written(directory, "values.csv", "address,value,type\nW40001,TOO-LONG,string[4]\n")
        result = tool("serve", "--tcp", str(free_port()), "--values", path, timeout=30)
        check(result.returncode == 2 and "values.csv:2: W40001: \"TOO-LONG\" has 8 characters, more than the 4 of "
              "string[4]" in result.stderr, f"serve --values too long: {result.returncode} {result.stderr}")


def main():
    run_group(globals())


if __name__ == "__main__":
    main()
