"""The devices that misbehave on an RTU line and what a read of them must say, one table for the
Linux tool (client_faults_test.py, group device_cases) and for rtuaddr.exe under Wine on a COM
port (tests/wine/device_cases_test.py), so that both are held to the same words.

Each case: its name, fake_device.py's arguments, the read's arguments, and a check of the read's
output (standard output and error together, CRLF made LF) that returns what is wrong, or None.
fake_device.py answers register N with 1000 + N, so a value tells which request it answers.
"""
import re

TIMEOUT = ["--timeout", "300"]


def _expect(*texts, status=1):
    def verdict(code, out):
        missing = [text for text in texts if text not in out]
        if code != status or missing:
            return "exit %d, missing %s" % (code, missing)
        return None
    return verdict


def _never_another_value(code, out):
    """--max-registers 1 over a device 1.0 to 1.5 s late: each register read alone, each answer
    like the others in shape (without the phase rule W40007 read W40003's 1002).  No value may be printed as good unless it is that register's own,
    and the late answer is told with the --timeout that would catch it."""
    rows = [line.split(",") for line in out.splitlines() if line.startswith(",1,W4000")]  # name,station,address,...
    wrong = [row for row in rows if row[4] and row[4] != str(1000 + int(row[2][1:]) - 40001)]
    if code != 1 or len(rows) != 8 or wrong:
        return "exit %d, rows %s, wrong %s" % (code, rows, wrong)
    if not re.search(r"past the timeout of 300 ms, and was discarded \(--timeout \d+00 would catch it\)", out):
        return "the late answer is not told"
    return None


def _late_once(code, out):
    """Only the first answer is late (1.5 s): it is discarded, told with its lateness, and the
    second tag reads its own value."""
    if code != 1 or ",W40001,uint16,,no answer from station 1 within 1000 ms (timeout)," not in out or \
            ",W40003,uint16,1002," not in out:
        return "exit %d" % code
    late = re.search(r"warning: an answer to an earlier request came (\d+) ms after it, past the timeout of "
                     r"1000 ms, and was discarded \(--timeout (\d+) would catch it\)", out)
    if not late or not 1400 <= int(late.group(1)) <= 1900 or int(late.group(2)) <= int(late.group(1)):
        return "the late answer is not told with its lateness"
    return None


ECHO_OFF = "error: the answer from station 1 is the request itself: the line echoes what is sent, and --echo off "
ECHO_ONLY = "error: only the echo of the request came back: no device answered as station 1 within 300 ms"

CASES = [
    ("silent", ["silent"], ["W40001", *TIMEOUT],
     _expect("error: no answer from station 1 within 300 ms (timeout)")),
    ("wrong station", ["good", "--station", "1"], ["9@W40001", *TIMEOUT],
     _expect("error: no answer from station 9 within 300 ms (timeout)")),
    ("retries", ["silent"], ["W40001", "--timeout", "400", "--retries", "2"],
     _expect("error: no answer from station 1 within 400 ms in 3 tries (timeout)")),
    ("late", ["slow"], [*("W4000%d" % n for n in range(1, 9)), "--max-registers", "1", "--type", "uint16",
                        "--csv", *TIMEOUT], _never_another_value),
    ("late once", ["late-once"], ["W40001", "W40003", "--type", "uint16", "--csv", "--timeout", "1000"], _late_once),
    ("dribble", ["dribble"], ["W40001", "--timeout", "100"],
     _expect("error: the answer from station 1 broke off: ", " of 255 bytes came within 100 ms (timeout)")),
    # The echo is cut off the answer behind it; an echo with no answer is never taken for one.
    ("echo", ["echo"], ["W40001", *TIMEOUT], _expect("W40001   int16   1000\n", status=0)),
    ("echo, --echo off", ["echo"], ["W40001", "--echo", "off", *TIMEOUT], _expect(ECHO_OFF)),
    ("echo, no device", ["echo-only"], ["W40001", *TIMEOUT], _expect(ECHO_ONLY)),
    ("noise", ["noise"], ["W40001", *TIMEOUT],
     _expect("error: the answer from station 1 broke off: 3 of 5 bytes came within 300 ms (timeout)")),
    ("good", ["good"], ["W40001", "W40002", "--type", "uint16", *TIMEOUT],
     _expect("W40001   uint16  1000\n", "W40002   uint16  1001\n", status=0)),
]


def shown(out):
    """The output with the times of the values as TIME, for a side-by-side table."""
    return re.sub(r"\d\d:\d\d:\d\d\.\d{3}|\d{4}-\d\d-\d\dT[0-9:.+-]+", "TIME", out)
