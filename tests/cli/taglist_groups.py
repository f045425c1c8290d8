"""Groups of the rtuaddr tool's end-to-end tests for tag lists: lists exported by other tools (file
formats, columns, type names, the whole-list checks, hostile input, errors of a whole list) and the
examples of the docs.  Translation is in translate_groups.py.  Run through cli_test.py.
"""
import difflib
import json
import os
import re
import shlex
import sys
import tempfile


def lint(r, content, *options, name="list.txt", stdin=False):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(content.encode("utf-8") if isinstance(content, str) else content)
        if stdin:
            with open(path, "rb") as f:
                code, out, err = r.execute(["lint", "-"] + list(options), stdin=f)
        else:
            code, out, err = r.execute(["lint", path] + list(options))
        return code, r.text(out, "lint " + name).replace(path, name), r.text(err, "lint " + name)


# ---- tag lists from other tools -------------------------------------------------------------------

def lint_lines(r, content, *options, name="list.csv"):
    """Exit status, the report lines (summary lines of stations dropped) and stderr."""
    code, out, err = lint(r, content, *options, name=name)
    lines = [line for line in out.splitlines() if not re.match(r"(link \d+, )?station \d+, ", line)]
    return code, lines, err


# content, options, exit status, report lines after the file name, stderr fragment
TAGLIST_CASES = [
    # a station column: two devices' tags at one address are no conflict; the address's own station wins
    ("Name,Unit ID,Address,Type\nA,1,W40001,INT\nB,2,W40001,INT\n", [], 0, ["2 addresses, 0 invalid, 0 warnings"], ""),
    ("Name,Node,Address,Type\nA,1,W40001,INT\nB,3,1@W40001,INT\n", [], 1,
     ["3: 1@W40001: warning: the address names station 1, its station column 3: station 1 is used",
      "3: 1@W40001: the same address as line 2", "2 addresses, 1 invalid, 1 warning"], ""),
    ("Name,Station,Address,Type\nA,x,W40001,INT\n", [], 1,
     ['2: W40001: the station "x" is no number from 0 to 255', "1 address, 1 invalid, 0 warnings"], ""),
    # tag names that differ only in case: a warning, which --strict fails
    ("Name,Address,Type\nLevel,W40001,INT\nlevel,W40002,INT\n", [], 0,
     ['3: W40002: warning: the tag name "level" differs only in case from "Level" on line 2, and HMI tools take '
      "them for one name", "2 addresses, 0 invalid, 1 warning"], ""),
    ("Name,Address,Type\nLevel,W40001,INT\nlevel,W40002,INT\n", ["--strict"], 1,
     ['3: W40002: warning: the tag name "level" differs only in case from "Level" on line 2, and HMI tools take '
      "them for one name", "2 addresses, 0 invalid, 1 warning; warnings fail under --strict"], ""),
    # Excel: a sep= first line, records of empty fields
    ("sep=;\n;;\nName;Address;Type\n;;\n\"\";;\nA;W40001;INT\n", [], 0, ["1 address, 0 invalid, 0 warnings"], ""),
    # a function-code column reads its address 0-based; a designator counted from 1
    ("Name,FC,Address,Type\nA,3,0x0000,INT\nB,FC3,0,INT\nC,FC9,0,INT\n", [], 1,
     ["3: 0: the same address as line 2",
      "4: 0: the function code \"FC9\" names no data area (1, 5, 15 coils; 2 discrete inputs; 3, 6, 16 holding "
      "registers; 4 input registers)", "3 addresses, 2 invalid, 0 warnings"], ""),
    ("Address,Type\nHR1,INT\nC1,BOOL\n", ["--from", "one-based"], 0, ["2 addresses, 0 invalid, 0 warnings"], ""),
    ("Address,Type\nHR1,INT\n", ["--from", "auto"], 1,
     ["2: HR1: HR1 reads two ways: counted from 0 (--from zero-based) it is W40002; counted from 1 (--from "
      "one-based) it is W40001", "1 address, 1 invalid, 0 warnings"], ""),
    # the false green of an inexact type column name
    ("Name,Address,Data Type\nService_Due,W65535,float\n", [], 1,
     ["2: W65535: with 2 registers per item the item would end at 65536, past the last holding register (65535)",
      "1 address, 1 invalid, 0 warnings"], ""),
    # column synonyms regardless of case, blanks, "_" and "-"
    ("TAG_NAME;modbus-address;DataType\nA;W40001;REAL\n", [], 0, ["1 address, 0 invalid, 0 warnings"], ""),
    ("Tag Name\tRegister\tType\nA\tW40001\tDINT\nB\tW40002\tINT\n", [], 1,
     ["3: W40002: shares W40002 with the item of line 2", "2 addresses, 1 invalid, 0 warnings"], ""),
    # no type column: said once, on stderr and in the summary
    ("Name,Address\nA,W40001\nB,B1\n", [], 0,
     ["2 addresses, 0 invalid, 0 warnings; data types inferred from the text"], "no type column"),
    ("Name,Address\nA,W40001\n", ["--type", "int32"], 0, ["1 address, 0 invalid, 0 warnings"], ""),
    # the whole-list checks
    ("Name,Address,Type\nA,W40001,INT\nB,W40001,INT\n", [], 1,
     ["3: W40001: the same address as line 2", "2 addresses, 1 invalid, 0 warnings"], ""),
    ("Name,Address,Type\nA,W40001,INT\nB,2@W40001,INT\nC,W30001,INT\n", [], 0,
     ["3 addresses, 0 invalid, 0 warnings"], ""),  # another station, another area
    ("Name,Address,Type\nA,W40002,INT\nB,W40003,INT\nC,W40001,LREAL\n", [], 1,
     ["4: W40001: shares W40002 with the item of line 2 and W40003 with the item of line 3",
      "3 addresses, 1 invalid, 0 warnings"], ""),
    ("Name,Address,Type\nA,W40003,LREAL\nB,W40001,LREAL\n", [], 1,
     ["3: W40001: shares W40003 to W40004 with the item of line 2", "2 addresses, 1 invalid, 0 warnings"], ""),
    ("Name,Address,Type\nA,W40001,DINT\nB,W40003,DINT\nC,W40002,LREAL\n", [], 1,
     ["4: W40002: shares W40002 with the item of line 2 and W40003 to W40004 with the item of line 3",
      "3 addresses, 1 invalid, 0 warnings"], ""),
    ("Name,Address,Type\nA,W40001.3,BOOL\nB,W40001.3,BOOL\nC,W40001.4,BOOL\nD,W40001,WORD\n", [], 1,
     ["3: W40001.3: the same register bit as an earlier line", "4 addresses, 1 invalid, 0 warnings"], ""),
    ("Name,Address,Type\nA,B1,BOOL\nB,B1,BOOL\nC,B10001,BOOL\n", [], 1,
     ["3: B1: the same address as line 2", "3 addresses, 1 invalid, 0 warnings"], ""),
    # "the same address" names the line written at that register, not an item that covers it
    ("Name,Address,Type\nA,W40001,REAL\nB,W40002,INT\nC,W40002,DINT\n", [], 1,
     ["3: W40002: shares W40002 with the item of line 2", "4: W40002: the same address as line 3",
      "3 addresses, 2 invalid, 0 warnings"], ""),
    ("Address\nW40001.15\nW40001.14\nW40002.1\n", ["--count", "2"], 1,
     ["3: W40001.14: shares the register bit W40001.15 with an earlier line",
      "3 addresses, 1 invalid, 0 warnings; data types inferred from the text"], "no type column"),
    ("Address\nB1\nB2\nB2\n", ["--count", "3", "--type", "bool"], 1,
     ["3: B2: shares B2 to B3 with the item of line 2", "4: B2: the same address as line 3",
      "3 addresses, 2 invalid, 0 warnings"], ""),
    # runs of coils, inputs and register bits that the driver takes but that go on past the last
    # one of their area: no read can fetch them
    ("Address,Type\nB10000,BOOL\nB20000,BOOL\nW65535.15,BOOL\nW40000.15,BOOL\nB9998,BOOL\nW65534.14,BOOL\n",
     ["--count", "2"], 1,
     ["2: B10000: with 2 coils the read would end at 10001, past the last coil (10000)",
      "3: B20000: with 2 discrete inputs the read would end at 20001, past the last discrete input (20000)",
      "4: W65535.15: with 2 bits the read would end at 65536, past the last holding register (65535)",
      "5: W40000.15: with 2 bits the read would end at 40001, past the last input register (40000)",
      "6 addresses, 4 invalid, 0 warnings"], ""),
    ("Name,Address,Type\nPump,W40001,INT\nPump,W40002,INT\n", [], 1,
     ['3: W40002: the tag name "Pump" is already used on line 2', "2 addresses, 1 invalid, 0 warnings"], ""),
    # a name is kept even from a line refused for its address
    ("Name,Address,Type\nPump,W40001,INT\nValve,W40001,INT\nValve,W40002,INT\nTank,W99999,INT\nTank,W40003,INT\n",
     [], 1,
     ["3: W40001: the same address as line 2", '4: W40002: the tag name "Valve" is already used on line 3',
      "5: W99999: 99999 is above the last holding register (65535)",
      '6: W40003: the tag name "Tank" is already used on line 5', "5 addresses, 4 invalid, 0 warnings"], ""),
    ("Name,Address,Type\nA,0@W40001,INT\nB,247@W40001,INT\nC,248@W40001,INT\nD,255@W40001,INT\n", [], 0,
     ["2: 0@W40001: warning: station 0 is the broadcast address: no device answers a read",
      "4: 248@W40001: warning: station 248 is outside 1 to 247, the stations a Modbus RTU master polls",
      "5: 255@W40001: warning: station 255 is outside 1 to 247, the stations a Modbus RTU master polls",
      "4 addresses, 0 invalid, 3 warnings"], ""),
    ("Name,Address,Type\nA,0@W40001,INT\n", ["--strict"], 1,
     ["2: 0@W40001: warning: station 0 is the broadcast address: no device answers a read",
      "1 address, 0 invalid, 1 warning; warnings fail under --strict"], ""),
    ("Name,Address,Type\nA,W65536,INT\nB,W40001,INT\n", ["--quiet"], 1, ["2 addresses, 1 invalid, 0 warnings"], ""),
    # other notations: refused with what to write, or judged after translation with --from
    ("Name,Address,Type\nA,400001,INT\n", [], 1,
     ['2: 400001: expected a device (W) at character 1, found "4"; 400001 is the 6-digit form of W40001: write W40001',
      "1 address, 1 invalid, 0 warnings"], ""),
    ("Name,Address,Type\nA,400001,INT\nB,4x00002,INT\nC,HR2,REAL\nD,40005.3,BOOL\nE,465536,INT\n",
     ["--from", "ref"], 1,
     ["6: 465536: 465536 is holding register 65536, beyond W65535, the driver's last holding register",
      "5 addresses, 1 invalid, 0 warnings"], ""),
    ("Name,Address,Type\nA,40001,INT\n", ["--from", "auto"], 1,
     ["2: 40001: 40001 has no device letter and reads two ways: as a 5-digit reference (--from ref5) it is W40001; "
      "as a 0-based Modbus address it needs its function code (--from fc1, fc2, fc3 or fc4)",
      "1 address, 1 invalid, 0 warnings"], ""),
    ("Address\n256\n0x0100\n", ["--from", "fc3"], 1,
     ["3: 0x0100: the same address as line 2", "2 addresses, 1 invalid, 0 warnings; data types inferred from the text"],
     "no type column"),
    # with --from, a text in the driver's notation is judged by the driver; a translation it refuses is invalid
    ("Address,Type\nW65536,INT\n300@HR0,INT\n", ["--from", "auto"], 1,
     ["2: W65536: 65536 is above the last holding register (65535)",
      "3: 300@HR0: 300@HR0 is the 0-based HR form of 300@W40001, which the driver refuses: station 300 is above 255",
      "2 addresses, 2 invalid, 0 warnings"], ""),
    ("Address,Type\n0x0100,INT\n", ["--from", "auto"], 1,
     ["2: 0x0100: 0x0100 reads two ways: as a 0x (coil) reference (--from prefixed) it is B100; as a hexadecimal "
      "Modbus address it needs its function code (--from fc1, fc2, fc3 or fc4)", "1 address, 1 invalid, 0 warnings"],
     ""),
    # Schneider's located variables, judged after translation: %MW99 as a REAL takes %MW100 too
    ("Name,Address,Type\nA,%MW100,INT\nB,%MW110.3,BOOL\nC,%M10,BOOL\nD,%MW99,REAL\n", ["--from", "schneider"], 1,
     ["5: %MW99: shares W40101 with the item of line 2", "4 addresses, 1 invalid, 0 warnings"], ""),
    # strings and arrays take their registers: one past the end of its area, or over another tag, is refused
    ("Address,Type\nW65527,STRING[20]\nW65516,STRING[20]\nW40001,REAL[10]\nW40020,INT\nW40100,String\n"
     "W40200,bcd32\nW40300,LBCD[2]\nW40400,string[3][2]\nB9999,BOOL[2]\nB9990,BOOL[20]\nW40500,REAL[0]\n", [], 1,
     ["2: W65527: with 10 items of 1 register the items would end at 65536, past the last holding register (65535)",
      "5: W40020: shares W40020 with the item of line 4",
      "6: W40100: a string needs its length: string[N], or a Length column",
      "11: B9990: with 20 coils the read would end at 10009, past the last coil (10000)",
      '12: W40500: an array\'s count is 1 to 1000000 values, not "0"',
      "11 addresses, 5 invalid, 0 warnings"], ""),
    # the Length, Count and Byte Order columns size a tag's type; a cell that says otherwise than its type is refused
    ("Tag Name,Address,Data Type,Length,Array Size,Byte Order\nLabel,W40001,String,20,,\nTrend,W40011,REAL,,10,CDAB\n"
     "Tail,W65530,String,20,,\nBad,W40100,String,x,,\nTwo,W40200,STRING[8],10,,\nOrder,W40300,DINT,,,ABDC\n"
     "Cnt,W40400,REAL[2],,3,\nCoils,B9995,BOOL,,8,\nPlain,W40500,INT,,2,\nOver,W40020,INT,,,\n", [], 1,
     ["4: W65530: with 10 items of 1 register the items would end at 65539, past the last holding register (65535)",
      '5: W40100: a Length cell is 1 to 250 characters, not "x"',
      '6: W40200: "STRING[8]" holds 8 characters, but the Length column says 10',
      '7: W40300: the byte order is ABCD, BADC, CDAB, DCBA, high-first or low-first, not "ABDC"',
      '8: W40400: "REAL[2]" holds 2 values, but the Count column says 3',
      "9: B9995: with 8 coils the read would end at 10002, past the last coil (10000)",
      "11: W40020: shares W40020 with the item of line 3",
      "10 addresses, 7 invalid, 0 warnings"], ""),
    # rows as real exports write them: two order columns that make one order or disagree, the names of types
    # and orders, scaling and units (a decimal comma in a ';' list), and the access an area cannot have
    ("Tag Name;Address;Data Type;Byte Order;Word Order;Scale;Offset;Units;Access\n"
     "Temp;W40001;Int2;;;0,1;-40;\u00b0C;Read Only\n"
     "Flow;W40002;Float (32 bit);Big Endian;Low Word First;;;m3/h;R/W\n"
     "Bad;W40004;REAL;ABCD;low-first;;;;\n"
     "Level;W30001;INT;;;x;;%;RW\n"
     "Small;W40010;SINT;;;;;;\n"
     "Bit;W40011.0;BOOL;;;2;;;\n"
     "Total;W40012;UDINT;Word Swap;;;;;\n"
     "In;W30002;Float4;Byte Swap;;;;;R/W\n"
     "Flag;B10001;BOOL;;;;;;W\n"
     "Odd;W40020;INT;;;;;;sometimes\n", [], 1,
     ['4: W40004: the Byte Order "ABCD" and the Word Order "low-first" disagree: give one order (ABCD, BADC, CDAB '
      "or DCBA)",
      '5: W30001: the Scale cell "x" is no number',
      "6: W40010: SINT is an 8-bit integer and a register holds 16 bits: give INT (or UINT) for the whole register",
      "7: W40011.0: a bool takes no scaling",
      "9: W30002: warning: the access says Read/Write, but input registers cannot be written",
      "10: B10001: warning: the access says Write Only, but discrete inputs cannot be written",
      '11: W40020: warning: the access is Read Only (RO, R), Read/Write (RW, R/W) or Write Only (WO, W), not '
      '"sometimes": the tag is taken as unstated',
      'scaling read from the columns "Scale", "Offset", "Units"',
      "10 addresses, 4 invalid, 3 warnings"], ""),
    ("Tag,Address,Type,Raw Min,Raw Max,Scaled Low,Scaled High,Eng Units\nLevel,W40001,INT,0,27648,0,100,%\n"
     "Half,W40002,INT,0,27648,,,%\nFlat,W40003,INT,5,5,0,1,\nLevel2,W40004,Int,4000,20000,0,10,bar\n", [], 1,
     ["3: W40002: a raw and an engineering range take four cells, Raw Low, Raw High, EU Low and EU High; this row has "
      "no EU Low, EU High",
      "4: W40003: the range 5 to 5 onto 0 to 1 maps no raw value to one value",
      'scaling read from the columns "Raw Min", "Raw Max", "Scaled Low", "Scaled High", "Eng Units"',
      "4 addresses, 2 invalid, 0 warnings"], ""),
    ("Address\nW65531\nW65535\n", ["--type", "string[10]"], 1,
     ["3: W65535: with 5 items of 1 register the items would end at 65539, past the last holding register (65535)",
      "2 addresses, 1 invalid, 0 warnings"], ""),
    # file formats: a semicolon list with a BOM and CRLF, UTF-16 either way, a set delimiter
    (b"\xef\xbb\xbfName;Address;Type\r\nA;W65536;INT\r\n", [], 1,
     ["2: W65536: 65536 is above the last holding register (65535)", "1 address, 1 invalid, 0 warnings"], ""),
    ("Name;Address;Type\nA;W65536;INT\n".encode("utf-16"), [], 1,
     ["2: W65536: 65536 is above the last holding register (65535)", "1 address, 1 invalid, 0 warnings"], ""),
    (b"\xfe\xff" + "Name;Address;Type\nA;W65536;INT\n".encode("utf-16-be"), [], 1,
     ["2: W65536: 65536 is above the last holding register (65535)", "1 address, 1 invalid, 0 warnings"], ""),
    ("Name|Address\nA|W1\n", ["--delimiter", ","], 2, [], "no address column"),
    ("Name,Addr;ess\nA,W40001;x\n", ["--delimiter", ";", "--column", "ess"], 1,
     ['2: x: unknown device "x" (devices: W)', "1 address, 1 invalid, 0 warnings; data types inferred from the text"],
     "no type column"),
    # unreadable lines: one invalid line each, with the reason
    ("Address\n\"W40001\n", [], 1, ['2: "\\"W40001": a quoted field is not closed by the end of the input',
                                     "1 address, 1 invalid, 0 warnings; data types inferred from the text"], ""),
    # a stray quote: each open quote is one invalid line at the record limit, and reading goes on
    (b"Address\n" + (b'"\n' + b"\n" * 70000) * 2 + b"W40001\n", [], 1,
     ['2: "\\"' + "\\n" * 199 + '"... (65536 bytes): a quoted field runs on past 65536 bytes, the longest record of a '
      "tag list: is a quote not closed?",
      '70003: "\\"' + "\\n" * 199 + '"... (65536 bytes): a quoted field runs on past 65536 bytes, the longest record '
      "of a tag list: is a quote not closed?",
      "3 addresses, 2 invalid, 0 warnings; data types inferred from the text"], ""),
    ("Address\n" + "W" * 70000 + "\nW40001\n", [], 1,
     ['2: "' + "W" * 200 + '"... (65536 bytes): the line is longer than 65536 bytes, the longest record of a '
      "tag list",
      "2 addresses, 1 invalid, 0 warnings; data types inferred from the text"], ""),
]


# Errors of a whole file or list, for lint and translate: the command, the list's name and content
# (None: no such file; "DIR": a directory), options, exit status, the reason under --json and the
# message after "rtuaddr: NAME: ".
# ui takes the first three too: a list it cannot read ends it before the page is served (the other
# faults the page shows as lint's verdict).
UNREADABLE_LISTS = [
    ("nosuch.csv", None, [], 3, "cannot-open", "cannot open: No such file or directory"),
    ("NOSUCH.TXT", None, [], 3, "cannot-open", "cannot open: No such file or directory"),
    ("DIR", "DIR", ["--column", "Address"], 3, "cannot-read", "cannot read: Is a directory"),
]
LIST_ERRORS = [
    ("ui", name, content, options + ["--no-browser"], status, reason, message)
    for name, content, options, status, reason, message in UNREADABLE_LISTS
] + [
    (command, name, content, options, status, reason, message)
    for command in ("lint", "translate")
    for name, content, options, status, reason, message in UNREADABLE_LISTS + [
        ("tool.bin", b"\x7fELF\x02\x01\x01\x00" + bytes(range(256)) * 64, ["--column", "Address"], 2, "binary-file",
         "not a text file (it holds NUL bytes): a tag list is text, one address a line or a CSV with a header"),
        ("nobom.csv", "Address\nW40001\n".encode("utf-16-le"), [], 2, "utf16-without-bom",
         "looks like UTF-16 without a byte-order mark: save it as UTF-8, or as UTF-16 with its byte-order mark"),
        ("list.csv", "tag,where\nT1,W40001\n", ["--column", "address"], 2, "no-column-named",
         'no column named "address" (columns: "tag", "where")'),
        ("list.csv", "tag,where\nT1,W40001\n", [], 2, "no-address-column",
         'no address column (columns: "tag", "where"); name it with --column NAME, or head it Address, Modbus '
         "Address, Addr, Register, Register Address, Tag Address, PLC Address, IO Address, Device Address"),
    ]
] + [("lint", "list.csv", "Address," + "x" * 70000 + "\nW40001\n", [], 2, "header-too-long",
      "the header is longer than 65536 bytes")]


def list_error_cases(r):
    for command, name, content, options, status, reason, message in LIST_ERRORS:
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, name)
            if content == "DIR":
                os.mkdir(path)
            elif content is not None:
                with open(path, "wb") as f:
                    f.write(content.encode("utf-8") if isinstance(content, str) else content)
            what = "%s %s %s" % (command, name, options)
            code, out, err = r.execute([command, path] + options)
            err = r.text(err, what)
            r.check(code == status and out == b"" and err == "rtuaddr: %s: %s\n" % (path, message),
                    "%s: %d %r" % (what, code, err))
            code, out, err = r.execute([command, path] + options + ["--json"])
            try:
                answer = [json.loads(line) for line in r.text(out, what).splitlines()]
            except ValueError:
                answer = []
            expected = {"command": command, "file": path, "valid": False, "reason": reason, "message": message}
            r.check(code == status and err == b"" and answer == [expected],
                    "%s --json is one object: %d %r %r" % (what, code, answer, err))

    # Under --json the file member is the name as given, JSON-escaped, with its bytes beside it when
    # they are not UTF-8: not the report's escaped form, which a file really named so would share.
    # Such names cannot be passed on a Windows command line.
    if r.windows:
        return
    with tempfile.TemporaryDirectory() as tmp:
        for raw, shown, hex_bytes in [(b"f\xff.txt", "f\ufffd.txt", "66ff2e747874"),
                                      (b"f\\xff.txt", "f\\xff.txt", None),
                                      (b"t\x1b[31m.csv", "t\x1b[31m.csv", None)]:
            path = os.path.join(os.fsencode(tmp), raw)
            with open(path, "wb") as f:
                f.write(b"Address,Type\nW40001,INT\n")
            code, out, _ = r.execute(["lint", os.fsdecode(path), "--json"])
            objects = [json.loads(line) for line in out.decode("utf-8").splitlines()]
            prefix = tmp + os.sep
            r.check(code == 0 and len(objects) == 2
                    and all(o["file"] == prefix + shown and o.get("fileBytes") == (
                        None if hex_bytes is None else os.fsencode(prefix).hex() + hex_bytes) for o in objects),
                    "lint --json names the file %r as given: %r" % (raw, objects))
            missing = os.fsdecode(path + b".csv")
            code, out, _ = r.execute(["translate", missing, "--json"])
            obj = json.loads(out.decode("utf-8"))
            r.check(code == 3 and obj["file"] == prefix + shown + ".csv", "translate --json names %r" % raw)


def group_taglists(r):
    list_error_cases(r)

    for content, options, status, expected, err_part in TAGLIST_CASES:
        code, lines, err = lint_lines(r, content, *options)
        lines = [line[len("list.csv:"):] if line.startswith("list.csv:") else line for line in lines]
        ok = code == status and lines == expected and err_part in err
        if not ok:
            print("  content:", repr(content)[:120], options, "\n  expected:", status, expected, repr(err_part),
                  "\n  got:", code, lines, repr(err))
        r.check(ok, "tag list %r %s" % (content[:40], options))

    # A one-column list headed by the address column's name, and a CSV named in upper case as
    # Windows tools save it, are read as CSVs: the header is no address, the type column counts.
    for content, name, summary in [
        ("Address\nW40001\n", "list.txt", "1 address, 0 invalid, 0 warnings; data types inferred from the text"),
        ("Modbus Address\n\nW40001\n", "list", "1 address, 0 invalid, 0 warnings; data types inferred from the text"),
        ("Address\nW65535\n", "TAGS.CSV", "1 address, 0 invalid, 0 warnings; data types inferred from the text"),
        ("W40001\nW40002\n", "list.txt", "2 addresses, 0 invalid, 0 warnings"),
    ]:
        code, out, err = lint(r, content, name=name)
        r.check(code == 0 and out.splitlines()[-1] == summary, "%s %r: %d %r %r" % (name, content, code, out, err))
    code, out, err = lint(r, "Address;Type\nW65535;REAL\n", name="TAGS.CSV")
    r.check(code == 1 and "past the last holding register" in out, "an upper-case .CSV has its type column: " + out)

    # Raw bytes: controls and invalid UTF-8 escaped in the report, the file name too.
    with tempfile.TemporaryDirectory() as tmp:
        # A file name with a control byte cannot be passed on a Windows command line.
        name = "tags.csv" if r.windows else "tags\x1b[31m.csv"
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(b"Address\nW\x1b[2J\nW\xc2\x9b1\nW\xff1\n")
        code, out, err = r.execute(["lint", path])
        shown = b"tags.csv:2: " if r.windows else b"tags\\u001b[31m.csv:2: "
        r.check(code == 1 and b"\x1b" not in out + err and b"\xc2\x9b" not in out
                and b"\xff" not in out and shown in out and b'"W\\u009b1"' in out
                and b'"W\\xff\\x31"' in out, "controls, C1 and invalid bytes are escaped: %r" % out)
        # plan shows a tag's name as it shows its address.
        named = os.path.join(tmp, "named.csv")
        with open(named, "wb") as f:
            f.write(b"Name,Address,Type\nP\x1b[31m,W40001,INT\nQ\xff,W40002,INT\n")
        code, out, err = r.execute(["plan", named])
        r.check(code == 0 and b"\x1b" not in out + err and b"\xff" not in out + err
                and b'tags        "P\\u001b[31m" (W40001), "Q\\xff" (W40002)' in out, "plan escapes tag names: %r" % out)
        # A binary file is one message, not a flood.
        binary = os.path.join(tmp, "tool.bin")
        with open(binary, "wb") as f:
            f.write(b"\x7fELF\x02\x01\x01\x00" + bytes(range(256)) * 64)
        code, out, err = r.run(["lint", binary])
        r.check(code == 2 and out == "" and err.count("\n") == 1 and "not a text file" in err, "a binary file: " + err)
        utf16 = os.path.join(tmp, "nobom.csv")
        with open(utf16, "wb") as f:
            f.write("Address\nW40001\n".encode("utf-16-le"))
        code, out, err = r.run(["lint", utf16])
        r.check(code == 2 and "UTF-16 without a byte-order mark" in err, "UTF-16 without BOM: " + err)

    # More stations than the index holds: the rest are counted, and the summary says so.
    many = "Address,Type\n" + "".join("%d@W40001,INT\n1#%d@W40001,INT\n" % (n, n) for n in range(1, 200))
    code, out, _ = lint(r, many, "--quiet", name="list.csv")
    r.check(code == 0 and out.splitlines()[-1] == "398 addresses, 0 invalid, 0 warnings; more than 256 stations: the "
            "rest were counted, not compared", "more than 256 stations: " + out.splitlines()[-1])

    # --json: warnings are objects with a code; the summary counts areas and says what was inferred.
    code, out, _ = lint(r, "Name,Address\nA,0@w40001\nA,W40001\n", "--json", name="list.csv")
    objects = [json.loads(line) for line in out.splitlines()]
    first, second, summary = objects
    r.check([w["code"] for w in first["warnings"]] == ["lower-case", "reserved-station"]
            and second["valid"] is False and second["reason"] == "duplicate-name"
            and summary["typesInferred"] is True and summary["invalid"] == 1
            and summary["areas"] == [{"link": 0, "station": 0, "area": "holding registers", "items": 1,
                                      "first": "W40001", "last": "W40001"},
                                     {"link": 0, "station": 1, "area": "holding registers", "items": 1,
                                      "first": "W40001", "last": "W40001"}], "lint --json: %r" % objects)


# ---- the examples of the docs --------------------------------------------------------------------

DOCS = ["README.md", os.path.join("docs", "cli.md")]


def doc_examples(path):
    """(line number, argument list, expected output) of each example, skipping blocks marked not run."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    examples, block, start, skip = [], None, 0, False
    for n, line in enumerate(lines, 1):
        if line.startswith("```"):
            if block is None:
                block, start = [], n
                skip = n >= 2 and lines[n - 2].startswith("<!-- not run:")
                continue
            if block and block[0].startswith("$ rtuaddr ") and not skip:
                current = None
                for k, text in enumerate(block):
                    if text.startswith("$ "):
                        current = [start + 1 + k, text[2:], []]
                        examples.append(current)
                    elif current is not None:
                        current[2].append(text)
            block = None
            continue
        if block is not None:
            block.append(line)
    return [(n, command, "".join(t + "\n" for t in out)) for n, command, out in examples]


def group_docs(r):
    for doc in DOCS:
        examples = doc_examples(os.path.join(r.source, doc))
        r.check(len(examples) > 0, doc + " has examples")
        for n, command, expected in examples:
            # A comment after the command ("  # W40002.0") is not part of it; "#" inside a word is.
            words = shlex.split(re.sub(r"\s+#.*$", "", command))
            # "| head -N" keeps the first N lines of the output.
            head = None
            if len(words) >= 3 and words[-3] == "|" and words[-2] == "head" and re.fullmatch(r"-\d+", words[-1]):
                head, words = int(words[-1][1:]), words[:-3]
            if not words or words[0] != "rtuaddr" or "|" in words:
                r.check(False, "%s:%d: an example that is not one rtuaddr command: %s" % (doc, n, command))
                continue
            code, out, err = r.run(words[1:])
            if head is not None:
                out, err = "".join(out.splitlines(True)[:head]), ""
            actual = out + err
            # A last line "(exit status N)" gives the exit status; without it the command succeeds.
            if head is None and code != 0:
                actual += "(exit status %d)\n" % code
            if actual != expected:
                sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                                           "%s:%d" % (doc, n), "actual"))
            r.check(actual == expected, "%s:%d: %s" % (doc, n, command))
