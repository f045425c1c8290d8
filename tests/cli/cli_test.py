#!/usr/bin/env python3
"""End-to-end tests of the rtuaddr tool, one group per CTest test.

golden: every file in golden/ is a transcript of "$ rtuaddr ARGS" blocks; the runner runs each
block again (in the source directory) and compares the whole file.  --update rewrites them.

--emulator runs the tool through it: rtuaddr.exe under Wine, against the same golden files and
expectations.  The differences Windows must have are handled in Runner.text and named where a
check differs.
"""
import argparse
import difflib
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from taglist_groups import group_docs, group_taglists, lint  # noqa: E402
from translate_groups import group_translate  # noqa: E402
GOLDEN = os.path.join(HERE, "golden")


class Runner:
    def __init__(self, rtuaddr, source, emulator=None):
        self.rtuaddr = rtuaddr
        self.source = source
        self.prefix = [emulator] if emulator else []
        self.windows = emulator is not None
        self.failures = []
        self.checks = 0

    def command(self, args):
        return self.prefix + [self.rtuaddr] + list(args)

    def text(self, data, what):
        """The tool's output as text, with the line ends of Linux.

        On Windows every line the tool writes ends CRLF, as the console and Windows text files
        have it; a line that ends LF alone is a fault.  Past that check the text compares as on
        Linux.
        """
        text = data.decode("utf-8", "replace")
        if self.windows:
            if "\n" in text.replace("\r\n", ""):
                self.check(False, "every line ends CRLF on Windows: " + what)
            text = text.replace("\r\n", "\n")
        return text

    def execute(self, args, stdin=None, cwd=None):
        """Exit status, standard output and standard error (bytes) of the tool.

        The output goes through temporary files, not pipes: the Wine server that the first
        program under Wine starts inherits the pipes and holds them open for seconds after the
        program has ended.  stdin is bytes or an open file.
        """
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            if stdin is None or isinstance(stdin, (bytes, bytearray)):
                done = subprocess.run(self.command(args), cwd=cwd, input=stdin, stdout=out, stderr=err, timeout=120)
            else:
                done = subprocess.run(self.command(args), cwd=cwd, stdin=stdin, stdout=out, stderr=err, timeout=120)
            out.seek(0)
            err.seek(0)
            return done.returncode, out.read(), err.read()

    def run(self, args, stdin=None):
        if isinstance(stdin, str):
            stdin = stdin.encode()
        code, out, err = self.execute(args, stdin, cwd=self.source)
        what = " ".join(args)
        return code, self.text(out, what), self.text(err, what)

    def check(self, ok, what):
        self.checks += 1
        if not ok:
            self.failures.append(what)
            print("FAIL:", what)


# ---- usage ------------------------------------------------------------------------------------

def project_version(source):
    with open(os.path.join(source, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"project\(\s*rtuaddr\s+VERSION\s+([0-9.]+)", f.read())
    return match.group(1)


# Arguments with a control (ESC, the C1 CSI) or a byte that is not UTF-8, the exit status and a line
# the tool must show for them.
RAW_ARGUMENTS = [
    ([b"parse", b"W\x1b1"], 0, 'number        "\\u001b1"'),
    ([b"parse", b"W\xff1"], 0, 'number        "\\xff\\x31"'),
    ([b"parse", b"W1\xc2\x9b"], 0, 'number        "1\\u009b"'),
    ([b"parse", b"W1", b"--x\x1b"], 2, 'rtuaddr: unknown option "--x\\u001b"'),
    ([b"parse", b"W1", b"-\xff"], 2, 'rtuaddr: unknown option "-\\xff"'),
    ([b"parse", b"W1", b"--station", b"1\xff"], 2, 'rtuaddr: --station must be a number from 0 to 255, not "1\\xff"'),
    ([b"encode", b"W1", b"--link", b"\x1b"], 2, 'rtuaddr: --link must be a number from 0 to 255, not "\\u001b"'),
    ([b"encode", b"W1", b"--count", b"\xc2\x9b"], 2,
     'rtuaddr: --count must be a number from 0 to 4294967295, not "\\u009b"'),
    ([b"parse", b"W1", b"W2\x1b"], 2, 'rtuaddr: parse: unexpected argument "W2\\u001b"'),
    ([b"check-prop", b"\x1b", b"1"], 2, 'rtuaddr: check-prop: KIND must be a whole number, not "\\u001b"'),
    ([b"plan", b"W40001", b"--parity", b"\x1b"], 2, 'rtuaddr: --parity must be none, even or odd, not "\\u001b"'),
    ([b"plan", b"W40001", b"--word-order", b"\xff"], 2,
     'rtuaddr: --word-order must be high-first or low-first, not "\\xff"'),
    ([b"plan", b"W40001", b"--tcp", b"h:\x1b"], 2,
     'rtuaddr: --tcp: the port must be a number from 1 to 65535, not "\\u001b"'),
    ([b"serve", b"--tcp", b"\x1b"], 2,
     'rtuaddr: --tcp must be [ADDRESS:]PORT with a port from 1 to 65535, not "\\u001b"'),
    ([b"serve", b"--tcp", b"1502", b"--station", b"\xff"], 2,
     'rtuaddr: --station must be a number from 0 to 255, not "\\xff"'),
    ([b"write", b"W40001", b"1\x1b", b"--dry-run"], 1, 'rtuaddr: W40001: "1\\u001b" is not a whole number'),
    ([b"write", b"W40001.1", b"\xff", b"--dry-run"], 1,
     'rtuaddr: W40001.1: a bool is 0 or 1 (or true/false, on/off), not "\\xff"'),
]


def group_usage(r):
    code, out, err = r.run(["--version"])
    r.check(code == 0 and out == "rtuaddr %s\n" % project_version(r.source), "--version gives project(VERSION)")

    code, out, _ = r.run(["--help"])
    r.check(code == 0 and "commands:" in out, "--help lists the commands")
    for name in ["info", "parse", "check", "encode", "offset", "value", "convert", "check-prop", "browse",
                 "index", "lint"]:
        r.check(re.search(r"^  %s\s" % re.escape(name), out, re.M) is not None, "--help lists " + name)
        code1, help1, _ = r.run(["help", name])
        code2, help2, _ = r.run([name, "--help"])
        r.check(code1 == 0 and code2 == 0 and help1 == help2 and help1.startswith("usage: rtuaddr " + name),
                "help %s and %s --help agree" % (name, name))
        r.check("--json" in help1, name + " help names --json")

    # Each command's --json line says what that command prints: no two commands share one.
    commands = re.findall(r"^  ([a-z][a-z-]*)\s", out.split("commands:", 1)[1], re.M)
    json_lines = {}
    for name in commands:
        _, text, _ = r.run(["help", name])
        match = re.search(r"^  --json +(.*(?:\n {18}.*)*)", text, re.M)
        json_lines[name] = " ".join(match.group(1).split()) if match else ""
    r.check(len(commands) >= 17 and all(json_lines.values()), "every command's help has a --json line")
    shared = [(a, b) for a in commands for b in commands if a < b and json_lines[a] == json_lines[b]]
    r.check(not shared, "no two commands share a --json line: %s" % shared)
    r.check(json_lines.get("lint", "").startswith("one object per address")
            and json_lines.get("read", "").startswith("one object per tag"),
            "lint's --json line counts addresses, read's counts tags")

    # poll --publish on a build without libmosquitto (rtuaddr.exe) says so before it opens the link;
    # a build with it reads the URL and goes on to the link (nothing answers on port 1).
    code, _, err = r.run(["poll", "W40001", "--tcp", "127.0.0.1:1", "--count", "1", "--timeout", "100",
                          "--publish", "mqtt://127.0.0.1/plant"])
    no_mqtt = "--publish: this build of rtuaddr has no MQTT client" in err
    r.check(code == 2 and no_mqtt if r.windows else code == 1 and not no_mqtt,
            "poll --publish where the build has %s MQTT: exit %d, %s" % ("no" if r.windows else "its", code, err))

    for args, what in [
        ([], "no command"),
        (["frobnicate"], "unknown command"),
        (["help", "frobnicate"], "help on an unknown command"),
        (["parse"], "missing argument"),
        (["parse", "W1", "W2"], "extra argument"),
        (["parse", "W1", "--nope"], "unknown option"),
        (["parse", "W1", "--bit=1"], "value given to a flag"),
        (["parse", "W1", "--station"], "missing option value"),
        (["parse", "W1", "--station", "x"], "non-numeric station"),
        (["encode", "W1", "--station", "256"], "station above 255"),
        (["encode", "W1", "--link=-1"], "negative link"),
        (["encode", "W1", "--type", "string"], "unknown type name"),
        (["encode", "W1", "--count", "4294967296"], "count above 32 bits"),
        (["offset", "W40001"], "offset without --count"),
        (["browse", "W", "--limit", "-1"], "negative limit"),
        (["check-prop", "two", "1"], "non-numeric kind"),
    ]:
        code, out, err = r.run(args)
        r.check(code == 2 and err.startswith("rtuaddr: "), "exit 2 and rtuaddr: on stderr for " + what)

    # A file that cannot be opened or read has its own exit status and the system's reason.
    for args, reason in [(["lint", "/nonexistent/tags.csv"], "No such file or directory"),
                         (["lint", "examples"], "Is a directory"),
                         (["translate", "/nonexistent/tags.csv", "--column", "Address"], "No such file or directory")]:
        code, out, err = r.run(args)
        r.check(code == 3 and err.startswith("rtuaddr: ") and reason in err, "exit 3 with the reason for %s" % args)

    # --opt=value and --opt value mean the same; "--" ends the options.
    a = r.run(["encode", "W40001", "--type=int32", "--count=3", "--station=7"])
    b = r.run(["encode", "W40001", "--type", "int32", "--count", "3", "--station", "7"])
    r.check(a == b and a[0] == 0 and "-a 7 -t 4 -r 1 -c 6" in a[1], "--opt=value equals --opt value")
    code, out, _ = r.run(["parse", "--", "W40001"])
    r.check(code == 0 and "40001" in out, "-- ends the options")
    code, out, err = r.run(["parse", "W40001", "--station", "-1"])
    r.check(code == 2 and "from 0 to 255" in err, "a negative option value is a value, judged as the option's")

    # Every command bounds the station the same way, and says so as a usage error.
    for args in (["parse", "W1", "--station", "300"], ["encode", "W1", "--station", "300"],
                 ["parse", "W1", "--station", "abc"], ["lint", "-", "--station", "300"]):
        code, out, err = r.run(args, stdin=b"")
        r.check(code == 2 and "--station must be a number from 0 to 255" in err, "station option of %s" % args)

    # Did you mean, -V, help help, --json before a command.
    for args, expected in [(["lnt"], 'unknown command "lnt"; did you mean lint?'),
                           (["help", "encod"], 'help: unknown command "encod"; did you mean encode?'),
                           (["parse", "W1", "--statoin", "2"], 'unknown option "--statoin"; did you mean --station?'),
                           # two letters swapped are one slip, as a misspelt letter is
                           (["read", "W1", "--tpc", "x"], 'unknown option "--tpc"; did you mean --tcp?'),
                           (["read", "W1", "--prot", "x"], 'unknown option "--prot"; did you mean --port?'),
                           (["parse", "W1", "--jsno"], 'unknown option "--jsno"; did you mean --json?'),
                           (["translate", "--form", "ref5", "1"], 'unknown option "--form"; did you mean --from?'),
                           (["encode", "W1", "--kind", "bits"], '--kind must be "bit" or "word", not "bits"'),
                           (["encode", "W1", "--type", "bool", "--kind", "word"],
                            "--type bool is a bit type, but the kind is word"),
                           (["-x"], "options go after a command: rtuaddr COMMAND -x")]:
        code, out, err = r.run(args)
        r.check(code == 2 and err.startswith("rtuaddr: " + expected + "\n"), "usage message for %s: %r" % (args, err))
    code, out, _ = r.run(["-V"])
    r.check(code == 0 and out == "rtuaddr %s\n" % project_version(r.source), "-V gives the version")
    code, out, _ = r.run(["help", "help"])
    r.check(code == 0 and "commands:" in out, "help help shows the command list")

    # The kind is said one way everywhere; --bit stays as its older spelling.
    for command in (["parse", "W40001.1"], ["check", "W", "40001.1"], ["value", "W40001.1"], ["browse", "W"],
                    ["index", "W40001.1", "W"], ["encode", "W40001.1"], ["offset", "W40001.1", "--count", "1"],
                    ["convert", "W40001.1", "W40001.2", "W40001.3"]):
        a = r.run(command + ["--kind", "bit"])
        b = r.run(command + ["--bit"])
        r.check(a == b and a[0] == 0, "--kind bit and --bit agree for %s" % command)

    # No byte of an argument reaches the terminal raw: the parts an accepted text is echoed in and
    # every usage error show it escaped, as any text from the input is shown.  Bytes that are not
    # UTF-8 cannot be passed on a Windows command line.
    for args, status, expected in RAW_ARGUMENTS:
        if r.windows and any(b"\xff" in a for a in args):
            continue
        code, out, err = r.execute([os.fsdecode(a) for a in args])
        shown = r.text(out + err, "raw bytes")
        ok = (code == status and expected in shown.splitlines()
              and not any(raw in out + err for raw in (b"\x1b", b"\xff", b"\xc2\x9b")))
        r.check(ok, "raw bytes escaped for %r: %d %r" % (args, code, shown))

    # Under --json a usage error is JSON too.
    for args, words in [(["encode", "W1", "--count", "x", "--json"], "--count"), (["--json"], "after a command"),
                        (["lint", "--json", "--delimiter", "|"], "--delimiter")]:
        code, out, err = r.run(args)
        try:
            obj = json.loads(out)
            ok = code == 2 and err == "" and obj["valid"] is False and obj["reason"] == "usage" and words in obj["message"]
        except ValueError:
            ok = False
        r.check(ok, "a usage error under --json is one JSON object: %s" % args)

    # Output that cannot be written is an error with the system's reason.
    if os.path.exists("/dev/full") and not r.windows:
        for args in (["info"], ["lint", "examples/tags.csv"], ["translate", "400001"]):
            with open("/dev/full", "w") as full:
                done = subprocess.run(r.command(args), cwd=r.source, stdout=full, stderr=subprocess.PIPE)
            r.check(done.returncode == 3 and b"cannot write the output: No space left on device" in done.stderr,
                    "writing to a full disk fails for %s" % args)


# ---- golden transcripts -------------------------------------------------------------------------

def transcript(r, args):
    code, out, err = r.run(args)
    text = "$ rtuaddr " + " ".join(shlex.quote(a) for a in args) + "\n" + out
    for line in err.splitlines():
        text += "stderr: " + line + "\n"
    return text + "[exit %d]\n" % code


def golden_blocks(path):
    with open(path, encoding="utf-8") as f:
        return [shlex.split(line[len("$ rtuaddr "):]) for line in f if line.startswith("$ rtuaddr ")]


def group_golden(r, update=False):
    names = sorted(n for n in os.listdir(GOLDEN) if n.endswith(".txt"))
    r.check(len(names) >= 10, "golden transcripts exist")
    for name in names:
        path = os.path.join(GOLDEN, name)
        with open(path, encoding="utf-8") as f:
            expected = f.read()
        actual = "".join(transcript(r, args) + "\n" for args in golden_blocks(path))
        if update:
            with open(path, "w", encoding="utf-8") as f:
                f.write(actual)
            continue
        if actual != expected:
            sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                                       "golden/" + name, "actual"))
        r.check(actual == expected, "golden/" + name)


# ---- rejections ---------------------------------------------------------------------------------

# args, exact stderr line after "rtuaddr: "
REJECTIONS = [
    # parse: ParseAddress's rules
    (["parse", "w40001"], 'w40001: unknown device "w" (devices: W; upper case: write W40001)'),
    (["parse", "w40001.1", "--bit"], 'w40001.1: unknown device "w" (devices: W, B; upper case: write W40001.1)'),
    (["parse", "2@w40001.1", "--kind", "bit"], '2@w40001.1: unknown device "w" (devices: W, B; upper case: write '
                                                '2@W40001.1)'),
    (["parse", "B00001"], 'B00001: unknown device "B" (devices: W; B is a bit device)'),
    (["parse", "X40001", "--bit"], 'X40001: unknown device "X" (devices: W, B)'),
    (["parse", "300@W40001"], "300@W40001: station 300 is above 255"),
    (["parse", "65536@W40001"], "65536@W40001: station 65536 is above 255"),
    (["parse", "1a@W40001"], '1a@W40001: the station number "1a" before "@" must be decimal digits '
                             '("a" at character 2)'),
    (["parse", "@W40001"], '@W40001: no station number before "@" (character 1)'),
    (["parse", "1#@W40001"], '1#@W40001: no station number before "@" (character 3)'),
    (["parse", "#W40001"], '#W40001: no link number before "#" (character 1)'),
    (["parse", "1#2#W40001"], '1#2#W40001: expected a device (W) at character 3, found "2"; '
                              'only the first "#" ends the link part'),
    (["parse", "W400012"], 'W400012: the register number "400012" has 6 characters, at most 5'),
    (["parse", "W40001.15"], 'W40001.15: the register number "40001.15" has 8 characters, at most 5; '
                             'a register bit is a bit address'),
    (["parse", ""], '"": the address is empty'),
    # check: CheckPLCValueRange's rows
    (["check", "W", "65536"], "W65536: 65536 is above the last holding register (65535)"),
    (["check", "W", "30000"], "W30000: 30000 is below the first input register (30001)"),
    (["check", "W", "040001"], 'W040001: the register number "040001" has 6 characters, at most 5'),
    (["check", "W", "4000A"], 'W4000A: the register number "4000A" must be decimal digits ("A" at character 6)'),
    (["check", "W", ""], "W: the number is empty"),
    (["check", "B", "1"], 'B1: unknown device "B" (devices: W; B is a bit device)'),
    (["check", "w", "40001.1", "--bit"], 'w40001.1: unknown device "w" (devices: W, B; upper case: write W40001.1)'),
    (["check", "W65536"], "W65536: 65536 is above the last holding register (65535)"),
    (["check", "w40001"], 'w40001: unknown device "w" (devices: W; upper case: write W40001)'),
    (["check", "W", "40001.16", "--bit"], "W40001.16: bit 16 is above 15"),
    (["check", "W", "65536.0", "--bit"], "W65536.0: register 65536 is above the last holding register (65535)"),
    (["check", "W", "40001", "--bit"], "W40001: a bit address needs a bit number: W40001.0 to W40001.15"),
    (["check", "W", "40001.015", "--bit"], 'W40001.015: the bit number "015" after "." has 3 characters, at most 2'),
    (["check", "W", "123456.1", "--bit"], 'W123456.1: the register number "123456" before "." has 6 characters, '
                                          'at most 5'),
    (["check", "W", ".1", "--bit"], 'W.1: no register number before "."'),
    (["check", "W", "40001.", "--bit"], 'W40001.: no bit number after "."'),
    (["check", "W", "40001.1A", "--bit"], 'W40001.1A: the bit number "1A" must be decimal digits ("A" at character 9)'),
    (["check", "B", "0", "--bit"], "B0: 0 is below the first coil (1)"),
    (["check", "B", "20001", "--bit"], "B20001: 20001 is above the last discrete input (20000)"),
    (["check", "B", "000001", "--bit"], 'B000001: the number "000001" has 6 characters, at most 5'),
    # encode: GetAddrData's rules
    (["encode", "W65536"], "W65536: 65536 is above the last holding register (65535)"),
    (["encode", "W40001.16"], "W40001.16: bit 16 is above 15"),
    (["encode", "300@W40001"], "300@W40001: station 300 is above 255"),
    (["encode", "W40001", "--type", "bool"], "W40001: a bit address needs a bit number: W40001.0 to W40001.15"),
    (["encode", "W65535", "--type", "int32"], "W65535: with 2 registers per item the item would end at 65536, "
                                              "past the last holding register (65535)"),
    (["encode", "W40000", "--type", "6"], "W40000: with 4 registers per item the item would end at 40003, "
                                          "past the last input register (40000)"),
    (["encode", "W65530", "--type", "float", "--count", "4"], "W65530: with 4 items of 2 registers the items "
                                                              "would end at 65537, past the last holding register "
                                                              "(65535)"),
    (["encode", "256#W40001"], "256#W40001: link 256 is above 255"),
    (["encode", "1x#W40001"], '1x#W40001: the link number "1x" before "#" must be decimal digits '
                              '("x" at character 2)'),
    (["encode", "   "], '"   ": the address is empty'),
    (["encode", "\tW40001"], '"\\tW40001": expected a device (W) at character 1, found a tab'),
    (["encode", "W40001 "], '"W40001 ": the register number "40001 " has 6 characters, at most 5; '
                            'it holds a blank at character 7'),
    (["encode", "B1234567890123456789012"], 'B1234567890123456789012: the number "1234567890123456789012" has '
                                            '22 characters, at most 19'),
    (["encode", "000000000000000000001#W40001"], '000000000000000000001#W40001: the link number before "#" has '
                                                 '21 characters, at most 19'),
    # offset: GetOffsetAddr's moves
    (["offset", "W65535", "--count", "1"], "W65535 + 1 register passes the end of the holding registers (65535)"),
    (["offset", "W40000", "--count", "1"], "W40000 + 1 register passes the end of the input registers (40000)"),
    (["offset", "W40001", "--count", "1", "--back"], "W40001 - 1 register passes the start of the holding "
                                                     "registers (40001)"),
    (["offset", "W65534", "--count", "1", "--type", "2"], "W65534 + 1 item of 2 registers passes the end of the "
                                                          "holding registers (65535)"),
    (["offset", "W40002.3", "--count", "20", "--back"], "W40002.3 - 20 bits passes the start of the bits of "
                                                        "holding registers (40001.0)"),
    (["offset", "W65535.15", "--count", "1"], "W65535.15 + 1 bit passes the end of the bits of holding registers "
                                              "(65535.15)"),
    (["offset", "B1", "--count", "10000"], "B1 + 10000 coils passes the end of the coils (10000)"),
    (["offset", "B10001", "--count", "1", "--back"], "B10001 - 1 discrete input passes the start of the discrete "
                                                     "inputs (10001)"),
    (["offset", "W40001", "--count", "0"], "W40001: a move by 0 is refused: the count must be at least 1"),
    (["offset", "W40001", "--count", "1", "--type", "0"], "W40001: a bit address needs a bit number: W40001.0 to "
                                                          "W40001.15"),
    (["offset", "W000000000000000040001", "--count", "1"], "W000000000000000040001: the address has 22 "
                                                           "characters, at most 20 can be moved"),
    # value and convert
    (["value", "1#W40001"], '1#W40001: expected a device (W) at character 1, found "1"; a link part is skipped '
                            'only with a station part (1#2@W40001)'),
    (["convert", "W40001", "B1", "W40001", "--type", "0"], 'W40001, B1: the first two addresses name different '
                                                           'devices: "W" and "B"'),
    (["convert", "W40001", "W40002", "B1", "--type", "0"], 'W40002, B1: the second and third addresses name '
                                                           'different devices: "W" and "B"'),
    (["convert", "W40001", "W40002", "W65535"], "W65535 + 1 register passes the end of the input registers and "
                                                "holding registers (65535); the host receives W65535 unchanged"),
    (["convert", "B5", "B1", "B3"], "B3 - 4 coils passes the start of the coils and discrete inputs (1); the host "
                                    "receives B3 unchanged"),
    # browser
    (["browse", "w"], 'w: the address browser has no word device "w" (devices: W; upper case: write W)'),
    (["browse", "B"], 'B: the address browser has no word device "B" (devices: W; a bit device of that name exists)'),
    (["index", "1@w40001", "W"], '1@w40001: the address after the station part must begin with "W" (at character 3); '
                                 'upper case: write 1@W40001'),
    # other tools' notations: the refusal says what to write
    (["parse", "400001"], '400001: expected a device (W) at character 1, found "4"; 400001 is the 6-digit form of '
                          'W40001: write W40001'),
    (["encode", "4x00001"], '4x00001: expected a device (W) at character 1, found "4"; 4x00001 is the 4x form of '
                            'W40001: write W40001'),
    (["encode", "HR0"], 'HR0: unknown device "HR" (devices: W); HR0 is the 0-based HR form of W40001: write W40001'),
    (["check", "40001"], '40001: expected a device (W) at character 1, found "4"; 40001 has no device letter; as a '
                         '5-digit reference it is W40001: write W40001'),
    (["encode", "465536"], '465536: expected a device (W) at character 1, found "4"; 465536 is holding register 65536, '
                           'beyond W65535, the driver\'s last holding register'),
    (["offset", "FC3:256", "--count", "1"], 'FC3:256: unknown device "FC" (devices: W); FC3:256 is the FC3 0-based form '
                                            'of W40257: write W40257'),
    # a conversion from or to no address of the driver says why BASE was copied
    (["convert", "X1", "X2", "X3"], 'X1: unknown device "X" (devices: W): FROM is no address of the driver, so '
                                    'ConvertAddress copies BASE: the host receives X3 unchanged'),
    (["convert", "w40001", "w40011", "w40101"], 'w40001: unknown device "w" (devices: W; upper case: write W40001): '
                                                'FROM is no address of the driver, so ConvertAddress copies BASE: the '
                                                'host receives w40101 unchanged'),
    (["convert", "", "", ""], '"": the address is empty: FROM is no address of the driver, so ConvertAddress '
                              'copies BASE: the host receives "" unchanged'),
    # advanced property
    (["check-prop", "2", "257"], "257: number 1 (257, at character 1) is above 256"),
    (["check-prop", "2", "12,300,5"], "12,300,5: number 2 (300, at character 4) is above 256"),
    (["check-prop", "2", "4294967296"], "4294967296: number 1 (4294967296, at character 1) is above 256"),
    (["check-prop", "2", ",1"], ",1: the value must not begin with a comma (character 1)"),
    (["check-prop", "2", "1,"], "1,: the value must not end with a comma (character 2)"),
    (["check-prop", "2", "-1"], '-1: only decimal digits and commas are allowed: "-" at character 1'),
    (["check-prop", "2", "1 2"], "1 2: only decimal digits and commas are allowed: a blank at character 2"),
]


def group_rejections(r):
    for args, message in REJECTIONS:
        code, out, err = r.run(args)
        # convert shows what the host receives on standard output before it says why.
        ok = code == 1 and (out == "" or args[0] == "convert") and err == "rtuaddr: " + message + "\n"
        if not ok:
            print("  args:", args, "\n  expected:", message, "\n  got:", repr(err), "exit", code)
        r.check(ok, "rejection " + " ".join(args))


# ---- json ---------------------------------------------------------------------------------------

def run_json(r, args):
    code, out, err = r.run(args + ["--json"])
    lines = out.splitlines()
    try:
        objects = [json.loads(line) for line in lines]
    except ValueError as e:
        r.check(False, "json of %s: %s" % (args, e))
        return code, []
    r.check(err == "", "nothing on stderr for %s --json" % args)
    return code, objects


def group_json(r):
    code, [w] = run_json(r, ["encode", "W40001", "--count", "2"])
    m = w["modbus"]
    r.check(code == 0 and w["valid"] and w["bytes"] == [0, 1, 0, 0x41, 0x9C, 0, 0] and w["hex"] == "00 01 00 41 9C 00 00",
            "encode W40001 bytes")
    r.check(m["area"] == "holding registers" and m["readFunction"] == 3 and m["writeFunctions"] == [6, 16]
            and m["address"] == 0 and m["bit"] is None and m["quantity"] == 2 and m["mbpoll"] == "mbpoll -m rtu -b 9600 -P even -d 8 -s 1 -a 1 -t 4 -r 1 -c 2 -1 SERIAL_PORT",
            "W40001 with 2 registers maps to function 0x03, address 0, mbpoll -t 4 -r 1 -c 2")

    code, [b] = run_json(r, ["encode", "B10001"])
    r.check(code == 0 and b["bytes"] == [0, 1, 0x83, 0, 0, 0x10, 0x27] and b["modbus"]["readFunction"] == 2
            and b["modbus"]["writeFunctions"] == [] and b["modbus"]["address"] == 0
            and b["modbus"]["mbpoll"] == "mbpoll -m rtu -b 9600 -P even -d 8 -s 1 -a 1 -t 1 -r 1 -c 1 -1 SERIAL_PORT", "B10001 is discrete input 0, mbpoll -t 1 -r 1")

    code, [c] = run_json(r, ["encode", "B1"])
    r.check(c["modbus"]["readFunction"] == 1 and c["modbus"]["writeFunctions"] == [5, 15] and c["modbus"]["address"] == 0
            and c["modbus"]["mbpoll"] == "mbpoll -m rtu -b 9600 -P even -d 8 -s 1 -a 1 -t 0 -r 1 -c 1 -1 SERIAL_PORT", "B1 is coil 0, written with 0x05/0x0F")

    code, [hb] = run_json(r, ["encode", "W40001.15"])
    r.check(code == 0 and hb["modbus"]["readFunction"] == 3 and hb["modbus"]["writeFunctions"] == [0x16]
            and hb["modbus"]["bit"] == 15, "W40001.15 is read with 0x03 and written with 0x16 alone, as write sends it")

    code, [i] = run_json(r, ["encode", "3@W30001.3"])
    r.check(i["bytes"] == [0, 3, 0x81, 0x31, 0x75, 3, 0] and i["modbus"]["readFunction"] == 4
            and i["modbus"]["address"] == 0 and i["modbus"]["bit"] == 3 and i["modbus"]["writeFunctions"] == []
            and i["modbus"]["mbpoll"] == "mbpoll -m rtu -b 9600 -P even -d 8 -s 1 -a 3 -t 3 -r 1 -c 1 -1 SERIAL_PORT", "W30001.3 reads input register 0 with 0x04, bit 3")

    code, [h] = run_json(r, ["encode", "W65535"])
    r.check(h["modbus"]["address"] == 25534 and h["modbus"]["mbpoll"] == "mbpoll -m rtu -b 9600 -P even -d 8 -s 1 -a 1 -t 4 -r 25535 -c 1 -1 SERIAL_PORT", "W65535 is address 25534")

    # The quantity and the requests are the plan's: every register the bits touch, several
    # requests past the protocol's limit, nothing for a count of 0 or past the end of the area.
    for args, quantity, requests in [
        (["encode", "W40001.15", "--count", "3"], 2, [(0, 2)]),
        (["encode", "W30001.14", "--count", "20"], 3, [(0, 3)]),
        (["encode", "W40001", "--count", "126"], 126, [(0, 125), (125, 1)]),
        (["encode", "W40001", "--type", "double", "--count", "32"], 128, [(0, 124), (124, 4)]),
        (["encode", "W40001", "--count", "0"], 0, []),
        (["encode", "B10000", "--count", "3"], 0, []),
        (["encode", "B20000", "--count", "3"], 0, []),
    ]:
        code, [e] = run_json(r, args)
        got = [(q["start"], q["quantity"]) for q in e["modbus"]["requests"]]
        r.check(e["modbus"]["quantity"] == quantity and got == requests, f"{args}: {e['modbus']}")
    code, [past] = run_json(r, ["encode", "B10000", "--count", "3"])
    r.check(past["modbus"]["notRead"] == "with 3 coils the read would end at 10002, past the last coil (10000)",
            "B10000 with 3 coils reads past the last coil")
    for station, warning in [("0", "station 0 is the broadcast address: no device answers a read"),
                             ("248", "station 248 is outside 1 to 247, the stations a Modbus RTU master polls"),
                             ("255", "station 255 is outside 1 to 247, the stations a Modbus RTU master polls")]:
        code, [e] = run_json(r, ["encode", station + "@W40001"])
        r.check(e["modbus"].get("warning") == warning, f"station {station} warning: {e['modbus']}")

    code, [bad] = run_json(r, ["encode", "W65536"])
    r.check(code == 1 and bad["valid"] is False and bad["reason"] == "out-of-bounds"
            and bad["message"] == "65536 is above the last holding register (65535)", "encode rejection in JSON")

    code, [p] = run_json(r, ["parse", "1a@W40001"])
    r.check(code == 1 and p["reason"] == "station-not-decimal" and p["index"] == 1, "parse rejection index is 0-based")

    # Any bytes give valid JSON; valid UTF-8 comes back as it was, and text that is not valid UTF-8
    # is marked: U+FFFD in the text and its bytes beside it.  A Windows command line is UTF-16
    # text, so bytes that are not UTF-8 cannot be passed there as an argument; they reach
    # rtuaddr.exe in a tag list (group lint).
    for raw, text, hex_bytes in [('W"4\\0001'.encode(), 'W"4\\0001', None),
                                 (b"W\x01\x1f\x7f", "W\x01\x1f\x7f", None),
                                 ("W\u00e9\u20ac\U0001F600".encode(), "W\u00e9\u20ac\U0001F600", None),
                                 (b"W4\xff\xfe", "W4\ufffd\ufffd", "5734fffe"),
                                 (b"W\xc3\xa9", "W\u00e9", None),
                                 (b"W\xc3", "W\ufffd", "57c3")]:
        if r.windows and hex_bytes is not None:
            continue
        _, out, _ = r.execute(["parse", os.fsdecode(raw), "--json"])
        try:
            obj = json.loads(r.text(out, "parse --json"))
            ok = obj["text"] == text and obj.get("textBytes") == hex_bytes
        except ValueError:
            ok = False
        r.check(ok, "JSON string escaping of %r" % raw)

    code, [info] = run_json(r, ["info"])
    r.check(info["wordDeviceList"] == "W|" and info["bitDeviceList"] == "W|B|"
            and [row["code"] for row in info["bitDeviceTable"]] == [0x80, 0x81, 0x82, 0x83]
            and info["optimizeTable"] == [60, 60, 1, 1, 2] and info["baudRate"] == 9600
            and info["advancedProperties"] == [{"text": "1auto|auto|0x06|0x10", "length": 21}]
            and info["defaultParameters"] == {"first": "W40100", "second": "W40200", "value": 2},
            "info --json")

    code, [prop] = run_json(r, ["check-prop", "2", "1,,2"])
    r.check(code == 0 and prop["hostText"] == "1\u0000,2", "check-prop shows the text split in place")

    code, [conv] = run_json(r, ["convert", "W40001.15", "W40002.1", "W40010.0"])
    r.check(code == 0 and conv["result"] == "W40010.2" and conv["distance"] == 2, "convert --json")

    code, [mis] = run_json(r, ["convert", "W40001", "B1", "W40001", "--type", "0"])
    r.check(code == 1 and mis["hostResult"] == -2 and mis["reason"] == "device-mismatch-from-to", "convert mismatch")

    code, [brw] = run_json(r, ["browse", "W", "--bit", "--limit", "0"])
    r.check(brw["fieldCount"] == 16 and brw["comboCount"] == 35535 and len(brw["combinations"]) == 35535
            and brw["combinations"][10000] == "40001.00" and brw["combinations"][-1] == "65535.00" and brw["complete"],
            "browse --limit 0 lists every combination")

    code, [idx] = run_json(r, ["index", "1@W20001", "W"])
    r.check(idx["comboIndex"] == -1000 and idx["comboText"] is None and idx["fieldText"] == "1", "index before the list")

    code, objects = run_json(r, ["lint", "examples/tags.csv"])
    summary = objects[-1] if objects else {}
    lines = objects[:-1]
    r.check(code == 1 and summary.get("summary") is True and summary["addresses"] == len(lines)
            and summary["invalid"] == sum(1 for o in lines if not o["valid"])
            and summary["warnings"] == sum(len(o.get("warnings", [])) for o in lines),
            "lint --json: one object per address, then a summary that adds up")
    r.check(all(("modbus" in o) == o["valid"] for o in lines), "lint --json maps every valid address")
    lower = [o for o in lines if o["valid"] and o["warnings"]]
    r.check(len(lower) >= 1 and lower[0]["text"] != lower[0]["text"].upper(), "lint --json warns on lower case")


# ---- lint on small lists ------------------------------------------------------------------------

def group_lint(r):
    code, out, _ = lint(r, "# plain list\n\nW40001\nW65536\n   \n  # indented comment\nB1\nw40002\n")
    r.check(code == 1 and out == (
        "list.txt:4: W65536: 65536 is above the last holding register (65535)\n"
        "list.txt:8: w40002: warning: lower-case device \"w\": encoding upper-cases it, but the parse and the range "
        "check refuse it as written; write \"W40002\"\n"
        "station 1, holding registers: 2 items, W40001 to W40002\n"
        "station 1, coils: 1 item, B1\n"
        "4 addresses, 1 invalid, 1 warning\n"), "plain list: blank lines and comments skipped, lower case warned")

    code, out, _ = lint(r, "W40001\nB10001\nW30001.3\n")
    r.check(code == 0 and out == ("station 1, holding registers: 1 item, W40001\n"
                                    "station 1, bits of input registers: 1 item, W30001.3\n"
                                    "station 1, discrete inputs: 1 item, B10001\n"
                                    "3 addresses, 0 invalid, 0 warnings\n"), "all valid: exit 0, items per station and area")

    code, out, _ = lint(r, "W40001\r\nW40001.16\r\n", stdin=True)
    r.check(code == 1 and out == "<stdin>:2: W40001.16: bit 16 is above 15\nstation 1, holding registers: 1 item, "
            "W40001\n2 addresses, 1 invalid, 0 warnings\n",
            "CRLF line ends and standard input")

    # A CSV: header, quoted fields with commas, quotes and a line break, type names and numbers.
    csv = ('\ufeffName,"Address",Type,Description\n'
           'a,W65535,float,"ends past, the last"\n'
           'b,W65534,FLOAT,"quoted ""name"""\n'
           'c,"W40001.15",bool,"two\nlines"\n'
           'd,W40001,6,\n'
           'e,W40100,text,\n'
           'f\n'
           'g,B1,,no type: inferred\n')
    code, out, _ = lint(r, csv, name="tags.csv")
    r.check(code == 1 and out == (
        "tags.csv:2: W65535: with 2 registers per item the item would end at 65536, past the last holding register "
        "(65535)\n"
        "tags.csv:7: W40100: unknown data type \"text\" (bool, int16, uint16, int32, uint32, float, int64, uint64, "
        "double, bcd16, bcd32, string, or a number 0 to 255)\n"
        "tags.csv:8: \"\": the row has no \"Address\" field (1 field)\n"
        "station 1, holding registers: 2 items, W40001 to W65534\n"
        "station 1, bits of holding registers: 1 item, W40001.15\n"
        "station 1, coils: 1 item, B1\n"
        "7 addresses, 3 invalid, 0 warnings\n"), "CSV: quoted fields (line numbers count the lines of the file), type column, missing field")

    code, out, _ = lint(r, "tag;x,where\nT1,W40001\nT2,W65536\n", "--column", "where", "--type", "uint16")
    r.check(code == 1 and out.startswith("list.txt:3: W65536:"), "--column picks the address column")
    code, out, err = lint(r, "tag,where\nT1,W40001\n", "--column", "address")
    r.check(code == 2 and 'no column named "address"' in err, "--column naming no column is a usage error")
    code, out, err = lint(r, "Tag Name,Modbus Addr,Data Type\nPump,W40001,INT\nFan,W40002,INT\n")
    r.check(code == 2 and out == "" and err.count("\n") == 1 and "no address column" in err and '"Modbus Addr"' in err
            and "--column" in err, "without an address column: one error naming the columns and --column")

    code, out, _ = lint(r, "W40001\n", "--type", "bool")
    r.check(code == 1 and "a bit address needs a bit number" in out, "--type applies to every address")
    code, out, _ = lint(r, "W65535\n", "--type", "uint32", "--count", "0")
    r.check(code == 0, "--count 0 checks no run of items")
    code, out, _ = lint(r, " W40001\n")
    r.check(code == 0 and "warning: leading blank" in out, "a leading blank is skipped but warned")
    code, out, _ = lint(r, 'n,address\nx,"W40001\n', name="open.csv")
    r.check(code == 1 and "open.csv:2:" in out and "not closed" in out, "an unclosed quote is reported")

    # A tag list is read as bytes, from a file and from standard input alike: UTF-8 comes back
    # unchanged and bytes that are not UTF-8 in textBytes, and a Ctrl-Z byte (the end of a text stream to
    # Windows' C run-time) is one more character of an address, not the end of the list.
    tags = "tag,address\nK\u00fchlung,W4\u00e9\nX,W4\x1a1\nY,W65536\n".encode("utf-8") + b"Z,W4\xff\xfe\n"
    for stdin in (False, True):
        code, out, _ = lint(r, tags, "--json", name="tags.csv", stdin=stdin)
        try:
            objects = [json.loads(line) for line in out.splitlines()]
        except ValueError:
            objects = []
        texts = [o.get("text") for o in objects[:-1]]
        r.check(code == 1 and texts == ["W4\u00e9", "W4\x1a1", "W65536", "W4\ufffd\ufffd"]
                and objects[-2].get("textBytes") == "5734fffe" and objects[-1].get("addresses") == 4, "tag list read as bytes (%s): %s" % ("stdin" if stdin else "file", texts))

    code, out, _ = lint(r, "2@W40001\n", "--station", "9", "--link", "3", "--json")
    obj = json.loads(out.splitlines()[0])
    r.check(obj["bytes"][:2] == [3, 2], "--link and --station are the defaults of lint")

    if r.windows:
        # Windows paths: backslashes, relative or from a drive (Wine's Z: is the Linux root); the
        # report names the file as it was given.
        code, plain, _ = r.run(["lint", "examples/tags.csv"])
        for path in ["examples\\tags.csv", "Z:" + os.path.join(r.source, "examples", "tags.csv").replace("/", "\\")]:
            code2, out, _ = r.run(["lint", path])
            r.check(code2 == code == 1 and out == plain.replace("examples/tags.csv", path) and path + ":" in out,
                    "lint reads a Windows path: " + path)

    # Counting with the example tag list: every line judged, mistakes of several kinds.
    code, out, _ = r.run(["lint", "examples/tags.csv"])
    summary = out.splitlines()[-1]
    r.check(code == 1 and re.fullmatch(r"\d+ addresses, \d+ invalid, \d+ warnings?", summary) is not None,
            "examples/tags.csv ends with a summary")


# ---- lint on a large list -----------------------------------------------------------------------

def write_list(path, lines):
    pattern = ["W%d" % (40001 + n) for n in range(0, 20000, 7)] + ["W65536", "B%d" % 5, "W40001.16", "w40010",
                                                                     "300@W40001", "W30001.15", "B20001"]
    with open(path, "w", encoding="ascii") as f:
        for n in range(lines):
            f.write(pattern[n % len(pattern)] + "\n")
    refused = ("W65536", "W40001.16", "300@W40001", "B20001")
    seen = set()
    invalid = 0
    for n in range(lines):
        text = pattern[n % len(pattern)]
        key = text.upper()
        if text in refused or key in seen:
            invalid += 1  # refused, or the same address again
        seen.add(key)
    warned = sum(1 for n in range(lines) if pattern[n % len(pattern)] == "w40010")
    return invalid, warned


TIME = "/usr/bin/time"


def lint_peak(r, path):
    """Exit status, summary line and peak resident set (KiB) of one lint run.

    The peak comes from GNU time, a small process that forks and execs the tool: a child forked
    from this Python process would report Python's own pages as its peak.  None without GNU time.
    """
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as rss:
        command = r.command(["lint", path])
        if os.access(TIME, os.X_OK):
            command = [TIME, "-f", "%M", "-o", rss.name] + command
        done = subprocess.run(command, capture_output=True, timeout=240)
        summary = done.stdout.decode().splitlines()[-1]
        lines = rss.read().split()
        peak = int(lines[-1]) if lines and lines[-1].isdigit() else None
    return done.returncode, summary, peak


def group_lint_large(r):
    with tempfile.TemporaryDirectory() as tmp:
        small, large = os.path.join(tmp, "small.txt"), os.path.join(tmp, "large.txt")
        write_list(small, 20000)
        invalid, warned = write_list(large, 200000)
        _, _, small_peak = lint_peak(r, small)
        code, summary, large_peak = lint_peak(r, large)
        r.check(code == 1 and summary == "200000 addresses, %d invalid, %d warnings" % (invalid, warned),
                "200000 lines counted: " + summary)
        if small_peak is None or large_peak is None:
            print("no %s: the memory bound is not checked" % TIME)
            return
        print("peak RSS: %d KiB for 20000 lines, %d KiB for 200000 lines" % (small_peak, large_peak))
        # Streaming: ten times the lines may cost no more than a few pages of buffers.
        r.check(large_peak <= small_peak + 1024, "memory stays flat (%d KiB vs %d KiB)" % (large_peak, small_peak))


GROUPS = {
    "usage": group_usage,
    "golden": group_golden,
    "rejections": group_rejections,
    "json": group_json,
    "lint": group_lint,
    "lint_large": group_lint_large,
    "taglists": group_taglists,
    "translate": group_translate,
    "docs": group_docs,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rtuaddr", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--group", required=True, choices=sorted(GROUPS))
    parser.add_argument("--emulator", help="run the tool through this program (wine for rtuaddr.exe)")
    parser.add_argument("--update", action="store_true", help="rewrite the golden transcripts")
    args = parser.parse_args()
    r = Runner(os.path.abspath(args.rtuaddr), args.source, args.emulator)
    if args.group == "golden":
        group_golden(r, args.update)
    else:
        GROUPS[args.group](r)
    print("%d passed, %d failed" % (r.checks - len(r.failures), len(r.failures)))
    return 1 if r.failures else 0


if __name__ == "__main__":
    sys.exit(main())
