"""The rtuaddr tool's translation of other tools' notations, end to end: one text at a time and
whole tag lists rewritten.  Run through cli_test.py.
"""
import json
import os
import tempfile

# text, options, exit status, the line on stdout or stderr
TRANSLATIONS = [
    ("40001", ["--from", "ref5"], 0, "40001 -> W40001 (5-digit)"),
    ("30001", ["--from", "ref"], 0, "30001 -> W30001 (5-digit)"),
    ("10001", ["--from", "ref5"], 0, "10001 -> B10001 (5-digit)"),
    ("00001", ["--from", "ref5"], 0, "00001 -> B1 (5-digit)"),
    ("400001", [], 0, "400001 -> W40001 (6-digit)"),
    ("300001", [], 0, "300001 -> W30001 (6-digit)"),
    ("100017", [], 0, "100017 -> B10017 (6-digit)"),
    ("425535", [], 0, "425535 -> W65535 (6-digit)"),
    # the last item of each area, and the first one past it
    ("310000", [], 0, "310000 -> W40000 (6-digit)"),
    ("IR10000", ["--from", "zero-based"], 1, "rtuaddr: IR10000 is input register 10001, beyond W40000, the driver's last input register"),
    ("010000", [], 0, "010000 -> B10000 (6-digit)"),
    ("C10000", ["--from", "zero-based"], 1, "rtuaddr: C10000 is coil 10001, beyond B10000, the driver's last coil"),
    ("DI9999", ["--from", "zero-based"], 0, "DI9999 -> B20000 (0-based DI)"),
    ("110001", [], 1, "rtuaddr: 110001 is discrete input 10001, beyond B20000, the driver's last discrete input"),
    ("FC3:0x63BE", [], 0, "FC3:0x63BE -> W65535 (FC3 0-based)"),
    # a result is an address the driver takes, its link and station parts included; a text already in the
    # driver's notation is no translation when the driver refuses it
    ("300@HR0", [], 1,
     "rtuaddr: 300@HR0 is the 0-based HR form of 300@W40001, which the driver refuses: station 300 is above 255"),
    ("256#1@400001", [], 1, "rtuaddr: 256#1@400001 is the 6-digit form of 256#1@W40001, which the driver refuses: "
                            "link 256 is above 255"),
    ("1#2@HR0", [], 0, "1#2@HR0 -> 1#2@W40001 (0-based HR)"),
    ("W99999", [], 1, "rtuaddr: W99999 is written in the driver's notation, but the driver refuses it: 99999 is above "
                      "the last holding register (65535)"),
    ("B0", [], 1,
     "rtuaddr: B0 is written in the driver's notation, but the driver refuses it: 0 is below the first coil (1)"),
    ("W", [], 1, 'rtuaddr: W is written in the driver\'s notation, but the driver refuses it: no number follows the '
                 'device "W"'),
    ("W40001.3", [], 0, "W40001.3 -> W40001.3 (the driver's own notation)"),
    ("4x00001", [], 0, "4x00001 -> W40001 (4x)"),
    ("4x0001", [], 0, "4x0001 -> W40001 (4x)"),
    ("4:00001", [], 0, "4:00001 -> W40001 (4:)"),
    ("3x0002", [], 0, "3x0002 -> W30002 (3x)"),
    ("HR0", [], 0, "HR0 -> W40001 (0-based HR)"),
    ("IR0", [], 0, "IR0 -> W30001 (0-based IR)"),
    ("C0", [], 0, "C0 -> B1 (0-based C)"),
    ("DI0", [], 0, "DI0 -> B10001 (0-based DI)"),
    ("hr 9", ["--from", "zero-based"], 0, 'hr 9 -> W40010 (0-based HR)'),
    # a designator counted from 1 reads two ways unless --from says which
    ("HR1", [], 1, "rtuaddr: HR1 reads two ways: counted from 0 (--from zero-based) it is W40002; counted from 1 "
                   "(--from one-based) it is W40001"),
    ("C10000", [], 1, "rtuaddr: C10000 reads two ways: counted from 0 (--from zero-based) it has no equivalent; "
                      "counted from 1 (--from one-based) it is B10000"),
    ("C1", ["--from", "one-based"], 0, "C1 -> B1 (1-based C)"),
    ("IR5.3", ["--from", "one-based"], 0, "IR5.3 -> W30005.3 (1-based IR)"),
    ("DI0", ["--from", "one-based"], 1, "rtuaddr: DI0 names discrete input 0, before the first (B10001)"),
    ("FC3:256", [], 0, "FC3:256 -> W40257 (FC3 0-based)"),
    ("FC3 0x0100", [], 0, 'FC3 0x0100 -> W40257 (FC3 0-based)'),
    ("0x0100", ["--from", "prefixed"], 0, "0x0100 -> B100 (0x)"),
    ("FC4:0", [], 0, "FC4:0 -> W30001 (FC4 0-based)"),
    ("FC1:9999", [], 0, "FC1:9999 -> B10000 (FC1 0-based)"),
    ("0x0100", ["--from", "fc16"], 0, "0x0100 -> W40257 (FC16 0-based)"),
    ("40001.5", ["--from", "ref5"], 0, "40001.5 -> W40001.5 (5-digit)"),
    ("40001:5", ["--from", "ref5"], 0, "40001:5 -> W40001.5 (5-digit)"),
    ("40001/5", ["--from", "ref5"], 0, "40001/5 -> W40001.5 (5-digit)"),
    ("400001.15", [], 0, "400001.15 -> W40001.15 (6-digit)"),
    ("2@400001", [], 0, "2@400001 -> 2@W40001 (6-digit)"),
    ("W40001", [], 0, "W40001 -> W40001 (the driver's own notation)"),
    ("w40001", [], 0, "w40001 -> W40001 (lower-case)"),
    ("2@b1.3", [], 1,
     "rtuaddr: 2@b1.3 is the driver's notation in lower case, and 2@B1.3 is no address of the driver either"),
    # no equivalent, ambiguous, unknown
    ("465536", [], 1, "rtuaddr: 465536 is holding register 65536, beyond W65535, the driver's last holding register"),
    ("310001", [], 1, "rtuaddr: 310001 is input register 10001, beyond W40000, the driver's last input register"),
    ("40000", ["--from", "ref5"], 1, "rtuaddr: 40000 names holding register 0, before the first (W40001)"),
    ("200001", [], 1, "rtuaddr: 200001: a reference begins with its area digit (0 coils, 1 discrete inputs, 3 input "
                      "registers, 4 holding registers), not 2"),
    ("00001.3", ["--from", "ref5"], 1, "rtuaddr: 00001.3: a bit number follows only a register, not a coil"),
    ("40001.16", ["--from", "ref5"], 1, "rtuaddr: 40001.16: the bit number must be 0 to 15"),
    ("FC7:1", [], 1, "rtuaddr: FC7:1: the function codes of the data areas are 1 to 6, 15 and 16"),
    # a function code past 32 bits is no code of a data area, whatever its low bits
    ("FC4294967299:0", [], 1, "rtuaddr: FC4294967299:0: the function codes of the data areas are 1 to 6, 15 and 16"),
    ("0", ["--from", "fc4294967299"], 2, 'rtuaddr: --from must be one of auto, ref5, ref6, ref, prefixed, zero-based, '
                                       'one-based, schneider, fc1, fc2, fc3, fc4, fc5, fc6, fc15, fc16, not "fc4294967299"\n'
                                       "Try 'rtuaddr help translate'."),
    ("FC3:65536", [], 1, "rtuaddr: FC3:65536: a Modbus address is 0 to 65535 (0xFFFF)"),
    ("FC3:25535", [], 1, "rtuaddr: FC3:25535 is holding register 25536, beyond W65535, the driver's last holding register"),
    ("400001", ["--from", "ref5"], 1, "rtuaddr: 400001 has 6 digits: it is no 5-digit reference (--from ref6 reads it)"),
    ("40001", [], 1, "rtuaddr: 40001 has no device letter and reads two ways: as a 5-digit reference (--from ref5) it is "
                     "W40001; as a 0-based Modbus address it needs its function code (--from fc1, fc2, fc3 or fc4)"),
    ("X40001", [], 1, "rtuaddr: X40001 is in no address notation the translator knows"),
    # Schneider's located variables: %MW and %M 0-based, a word's bit after "." or ":X", any case
    ("%MW100", [], 0, "%MW100 -> W40101 (Schneider %MW)"),
    ("%MW110.3", [], 0, "%MW110.3 -> W40111.3 (Schneider %MW)"),
    ("%MW110:X3", ["--from", "schneider"], 0, "%MW110:X3 -> W40111.3 (Schneider %MW)"),
    ("%mw0", [], 0, "%mw0 -> W40001 (Schneider %MW)"),
    ("%M10", [], 0, "%M10 -> B11 (Schneider %M)"),
    ("2@%M0", [], 0, "2@%M0 -> 2@B1 (Schneider %M)"),
    ("%M9999", [], 0, "%M9999 -> B10000 (Schneider %M)"),
    ("%M10000", [], 1, "rtuaddr: %M10000 is coil 10001, beyond B10000, the driver's last coil"),
    ("%MW25534", [], 0, "%MW25534 -> W65535 (Schneider %MW)"),
    ("%MW25535", [], 1,
     "rtuaddr: %MW25535 is holding register 25536, beyond W65535, the driver's last holding register"),
    ("%MW110.16", [], 1, "rtuaddr: %MW110.16: the bit number must be 0 to 15"),
    ("%M10.3", [], 1, "rtuaddr: %M10.3: a bit number follows only a register, not a coil"),
    ("%MW1:3", [], 1, "rtuaddr: %MW1:3 is in no address notation the translator knows"),
    ("%MD10", [], 1, "rtuaddr: %MD10: only %MW, its bits and %M are Modbus data of a Schneider PLC; %MD has no Modbus "
                     "address of its own"),
    ("%I0.1", [], 1, "rtuaddr: %I0.1: only %MW, its bits and %M are Modbus data of a Schneider PLC; %I has no Modbus "
                     "address of its own"),
    ("100", ["--from", "schneider"], 1, "rtuaddr: 100 is a bare number: a Schneider variable begins with %MW or %M"),
]


# translate FILE: the list's name and content, options, exit status, standard output and error (the
# list's path shown as its name).  A list is a CSV by the rule lint reads it by: a one-column list
# headed by the address column's name, or a file named .csv in any case.
TRANSLATE_FILES = [
    ("one.txt", "Address\n400001\n", [], 0, "Address\nW40001\n", ""),
    ("one.txt", "Register\n\n400001\n", [], 0, "Register\n\nW40001\n", ""),
    ("tags.txt", "Tag\n400001\n", [], 1, "Tag\nW40001\n",
     "rtuaddr: tags.txt:1: Tag is in no address notation the translator knows\n"),
    ("TAGS.CSV", "Tag\n400001\n", [], 2, "",
     'rtuaddr: TAGS.CSV: no address column (columns: "Tag"); name it with --column NAME, or head it Address, Modbus '
     "Address, Addr, Register, Register Address, Tag Address, PLC Address, IO Address, Device Address\n"),
    ("open.csv", 'Address\n"400001\n' + "x" * 70000 + "\n", [], 2, "Address\n",
     "rtuaddr: open.csv:2: a quoted field runs on past 65536 bytes, the longest record of a tag list: is a quote "
     "not closed?: translate stops here\n"),
    ("long.csv", "Address\n" + "4" * 70000 + "\n", [], 2, "Address\n",
     "rtuaddr: long.csv:2: the line is longer than 65536 bytes, the longest record of a tag list: translate stops "
     "here\n"),
    ("end.csv", 'Address\n"400001\n', [], 1, 'Address\n"400001\n',
     "rtuaddr: end.csv:2: a quoted field is not closed by the end of the input\n"),
]


def translate_file_cases(r):
    for name, content, options, status, expected_out, expected_err in TRANSLATE_FILES:
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, name)
            with open(path, "wb") as f:
                f.write(content.encode("utf-8"))
            code, out, err = r.execute(["translate", path] + options)
            out = out.decode("utf-8", "replace")
            err = r.text(err, "translate " + name).replace(path, name)
            ok = code == status and out == expected_out and err == expected_err
            if not ok:
                print("  translate", name, options, "\n  expected:", status, repr(expected_out), repr(expected_err),
                      "\n  got:", code, repr(out[:200]), repr(err))
            r.check(ok, "translate FILE %s %r" % (name, content[:30]))


def group_translate(r):
    translate_file_cases(r)
    # Any number of texts: each gets its line, the 1001st and those after it too.
    texts = ["HR%d" % i for i in range(1500)]
    code, out, err = r.run(["translate", "--from", "zero-based"] + texts)
    lines = out.splitlines()
    r.check(code == 0 and err == "" and len(lines) == 1500 and lines[1000] == "HR1000 -> W41001 (0-based HR)",
            "translate takes 1500 texts: %d %d lines %r" % (code, len(lines), err[:200]))
    for text, options, status, expected in TRANSLATIONS:
        code, out, err = r.run(["translate", text] + options)
        shown = out if status == 0 else err
        ok = code == status and shown == expected + "\n"
        if not ok:
            print("  translate", text, options, "\n  expected:", status, expected, "\n  got:", code, repr(out), repr(err))
        r.check(ok, "translate %s %s" % (text, options))
    code, out, _ = r.run(["translate", "--fc", "3", "--address", "0x0100"])
    r.check(code == 0 and out == "FC3:0x0100 -> W40257 (FC3 0-based)\n", "--fc and --address")
    # The table of notations names a source for every convention.
    code, out, _ = r.run(["translate", "--notations", "--json"])
    rows = [json.loads(line) for line in out.splitlines()]
    r.check(code == 0 and {"ref5", "ref6", "prefixed", "zero-based", "schneider"} <= {row["notation"] for row in rows}
            and all(row["source"] and row["example"] for row in rows), "translate --notations")
    code, out, _ = r.run(["translate", "400001", "HR0", "--json"])
    objects = [json.loads(line) for line in out.splitlines()]
    r.check(code == 0 and [o["result"] for o in objects] == ["W40001", "W40001"], "translate --json")

    # A file: only the address column changes; quotes, CRLF, the BOM, comments and other columns stay.  The
    # blanks around a translated address go with it, so that lint judges the address it passed.
    original = (b"\xef\xbb\xbf# exported from the HMI\r\n"
                b"Name;Address;Data Type;Comment\r\n"
                b'Pump;"400001";INT;"say ""hi""; twice"\r\n'
                b"Fan; 4x00002 ;REAL;\r\n"
                b"\r\n"
                b"Valve;W40010;INT;already the driver's\r\n"
                b"Bad;465536;INT;beyond\r\n"
                b"Coil;C0;BOOL;last line without a line end")
    expected = (b"\xef\xbb\xbf# exported from the HMI\r\n"
                b"Name;Address;Data Type;Comment\r\n"
                b'Pump;"W40001";INT;"say ""hi""; twice"\r\n'
                b"Fan;W40002;REAL;\r\n"
                b"\r\n"
                b"Valve;W40010;INT;already the driver's\r\n"
                b"Bad;465536;INT;beyond\r\n"
                b"Coil;B1;BOOL;last line without a line end")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "hmi.csv")
        with open(path, "wb") as f:
            f.write(original)
        # The rewritten file is the file's bytes, on Windows too; the messages are text.
        code, out, err = r.execute(["translate", path, "--column", "Address"])
        r.check(code == 1 and out == expected
                and r.text(err, "translate") == ("rtuaddr: %s:7: 465536 is holding register 65536, beyond W65535, "
                                                 "the driver's last holding register\n" % path),
                "translate FILE: %r %r" % (out, err))
        with open(path, "wb") as f:
            f.write(original.decode("utf-8-sig").encode("utf-16"))
        code, out, err = r.execute(["translate", path])
        r.check(out == expected.decode("utf-8-sig").encode("utf-16"), "translate keeps UTF-16")
        # The translated file lints as the original lints with --from: the translations pass, the text
        # with no equivalent does not.
        def lint_lines(*options):
            code, out, _ = r.run(["lint", path, *options])
            return code, [int(line.split(":")[1]) for line in out.splitlines() if line.startswith(path + ":")], out
        with open(path, "wb") as f:
            f.write(original)
        before = lint_lines("--from", "auto")
        with open(path, "wb") as f:
            f.write(expected)
        after = lint_lines()
        r.check(before[:2] == after[:2] == (1, [7]) and "5 addresses, 1 invalid" in after[2],
                "the translated file lints as the original with --from: %r %r" % (before, after))
