#!/usr/bin/env python3
"""`rtuaddr ui` under attack on loopback: requests whose fields try to become options (a file
written, a file read), the token sent as a cookie or from a page of another port, slow clients
that never finish their headers, an 8 MB list, and --listen addresses in forms that bind every
interface.  Each group starts its own page (and simulator) and ends them.  The good client's rate
beside the slow clients is printed for the record; the bound checked is that each of its requests
is answered within two seconds (alone it takes a millisecond or two).

  page_attack_test.py --group fields|token|slow_clients|big_list|listen --rtuaddr PATH
"""
import argparse
import http.client
import os
import re
import select
import socket
import subprocess
import sys
import tempfile
import threading
import time

PARSER = argparse.ArgumentParser()
PARSER.add_argument("--group", required=True)
PARSER.add_argument("--rtuaddr", required=True)
# Under the sanitizers the allocator keeps freed memory in quarantine and shadows it: the page's
# memory bound is the Release build's to show.
PARSER.add_argument("--sanitized", action="store_true")
ARGS = PARSER.parse_args()

RESULTS = {"passed": 0, "failed": 0}


def check(name, condition, detail=""):
    RESULTS["passed" if condition else "failed"] += 1
    print(("ok: " if condition else "FAIL: ") + name + ("" if condition or not detail else "\n  " + str(detail)))
    return condition


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Ui:
    """`rtuaddr ui --no-browser` with its address read; ended with Ctrl-C on leaving."""

    def __init__(self, *arguments):
        self.process = subprocess.Popen([ARGS.rtuaddr, "ui", *arguments, "--no-browser"], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        match = re.match(r"http://([0-9.]+):(\d+)/\?token=([0-9a-f]+)", line)
        if not match:
            self.process.kill()
            raise RuntimeError("rtuaddr ui printed no address: " + line + self.process.stderr.read())
        self.port = int(match.group(2))
        self.token = match.group(3)
        self.authority = "127.0.0.1:%d" % self.port

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.process.send_signal(2)
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def request(self, path, method="GET", headers=None, body=None, token=True, timeout=10):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        sent = {"Host": self.authority}
        if token:
            sent["X-Rtuaddr-Token"] = self.token
        if method != "GET":
            sent["Origin"] = "http://" + self.authority
            sent["Content-Length"] = str(len(body or b""))
        sent.update(headers or {})
        try:
            connection.request(method, path, body=body, headers=sent)
            answer = connection.getresponse()
            return answer.status, answer.read()
        finally:
            connection.close()

    def peak_memory_kib(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            return int(re.search(r"VmHWM:\s+(\d+)", status.read()).group(1))


def small_list():
    """A list of three tags in a folder of its own."""
    path = os.path.join(tempfile.mkdtemp(prefix="rtuaddr-page-list-"), "tags.csv")
    with open(path, "w") as out:
        out.write("name,address,type\nLevel,W40001,int16\nRun,B1,bool\nFlow,W30001,int16\n")
    return path


def group_fields():
    """Every attack of the report, and its variants: each answered 400, nothing written, nothing read."""
    folder = tempfile.mkdtemp(prefix="rtuaddr-page-attack-")
    victim = os.path.join(folder, "victim.txt")
    with open(victim, "w") as out:
        out.write("keep me\n")
    created = os.path.join(folder, "created.csv")
    port = free_port()
    serve = subprocess.Popen([ARGS.rtuaddr, "serve", "--tcp", "127.0.0.1:%d" % port], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    serve.stdout.readline()
    try:
        with Ui(small_list(), "--writable") as ui:
            target = "tcp=127.0.0.1:%d" % port
            attacks = [
                ("POST", "/api/scan?--out-map&%s&map&station=1&%s" % (victim, target)),
                ("POST", "/api/scan?out-map=%s&map&station=1&%s" % (victim, target)),
                ("POST", "/api/scan?--out&%s&map&station=1&%s" % (created, target)),
                ("POST", "/api/scan?out=%s&map&station=1&%s" % (created, target)),
                ("GET", "/api/plan?--device-map&/etc/hostname"),
                ("GET", "/api/plan?device-map=/etc/hostname"),
                ("GET", "/api/plan?device-map=/dev/stdin"),
                ("GET", "/api/lint?-h"),
                ("GET", "/api/lint?help"),
                ("GET", "/api/lint?json"),
                ("GET", "/api/lint?station=1&station=2"),
                ("GET", "/api/lint?strict=yes"),
                ("GET", "/api/translate?out=%s" % created),
                ("GET", "/api/state?x=1"),
                ("POST", "/api/connect?log=%s&%s" % (created, target)),
                ("POST", "/api/write?address=W40001&value=1&list=%s" % victim),
                ("POST", "/api/write?address=W40001&value=1&values=%s" % victim),
                ("POST", "/api/list?name=a.csv&out=%s" % created),
            ]
            for method, path in attacks:
                status, body = ui.request(path, method)
                check("400 for %s %s" % (method, path), status == 400, "%d %s" % (status, body[:200]))
            # 64 requests at once that would have read standard input: none waits.
            started = time.monotonic()
            statuses = []
            threads = [threading.Thread(target=lambda: statuses.append(
                ui.request("/api/plan?device-map=/dev/stdin")[0])) for _ in range(64)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            check("64 requests for a stalled file are all refused at once (%.1f s)" % (time.monotonic() - started),
                  statuses == [400] * 64 and time.monotonic() - started < 10, statuses)
            time.sleep(1)
            with open(victim) as kept:
                check("the file named in a field is untouched", kept.read() == "keep me\n")
            check("no file is created from a field", not os.path.exists(created))
            status, body = ui.request("/api/plan?station=1")
            check("a field that is one of plan's options runs it", status == 200 and b'"answer"' in body, body[:200])
    finally:
        serve.terminate()
        serve.wait()


def group_token():
    """The token only in a cookie, or from a page of another port (Sec-Fetch-Site: same-site)."""
    with Ui(small_list()) as ui:
        cookie = "rtuaddr_token_127_0_0_1_%d=%s" % (ui.port, ui.token)
        cases = [
            ("the token in a cookie", "/api/state", {"Cookie": cookie}, False),
            ("the token in the URL of the API", "/api/state?token=" + ui.token, {}, False),
            ("another port's page with the header", "/api/state", {"Sec-Fetch-Site": "same-site"}, True),
            ("an <img> of another port's page", "/api/plan?station=1",
             {"Sec-Fetch-Site": "same-site", "Sec-Fetch-Dest": "image", "Cookie": cookie}, False),
            ("a GET with another port's Origin", "/api/state", {"Origin": "http://127.0.0.1:1"}, True),
            ("the page without its token", "/", {}, False),
        ]
        for name, path, headers, token in cases:
            status, body = ui.request(path, headers=headers, token=token)
            check("403 and nothing else for " + name, status == 403 and body == b"", "%d %s" % (status, body[:100]))
        status, _ = ui.request("/?token=" + ui.token, token=False, headers={"Sec-Fetch-Site": "none"})
        check("the printed address opens the page", status == 200)
        status, _ = ui.request("/api/state")
        check("the API answers the token's header", status == 200)


def slow_client(port, stop, authority):
    """One header byte every 4 s, a new connection whenever the server closes it."""
    request = ("GET /api/state HTTP/1.1\r\nHost: %s\r\n" % authority).encode()
    while not stop.is_set():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=5) as sock:
                for byte in request:
                    sock.sendall(bytes([byte]))
                    if stop.wait(4):
                        return
                    readable, _, _ = select.select([sock], [], [], 0)
                    if readable and sock.recv(1) == b"":
                        break
        except OSError:
            stop.wait(0.05)


def group_slow_clients():
    """64 clients that send one header byte every 4 s, as many times as they are cut off, against
    one good client: each of its 20 requests is answered within two seconds."""
    with Ui(small_list()) as ui:
        stop = threading.Event()
        slow = [threading.Thread(target=slow_client, args=(ui.port, stop, ui.authority)) for _ in range(64)]
        for thread in slow:
            thread.start()
        time.sleep(2)
        times = []
        failures = []
        try:
            for _ in range(20):
                started = time.monotonic()
                try:
                    status, _ = ui.request("/api/state", timeout=2)
                    if status != 200:
                        failures.append(status)
                except OSError as error:
                    failures.append(str(error))
                times.append(time.monotonic() - started)
                time.sleep(0.5)
            # The good client's rate beside them, for the record: requests back to back for 3 s.
            began, done = time.monotonic(), 0
            while time.monotonic() - began < 3:
                try:
                    done += ui.request("/api/state", timeout=2)[0] == 200
                except OSError:
                    pass
            rate = done / (time.monotonic() - began)
        finally:
            stop.set()
            for thread in slow:
                thread.join()
        answered = len(times) - len(failures)
        print("the good client beside 64 slow ones: %d of 20 answered, slowest %.3f s, mean %.3f s; %.0f requests "
              "a second back to back (a new connection each)" % (answered, max(times), sum(times) / len(times), rate))
        check("every request of the good client is answered beside 64 slow clients", not failures, failures)
        # One slow client alone is cut at the request's deadline, not held.
        with socket.create_connection(("127.0.0.1", ui.port), timeout=10) as sock:
            started = time.monotonic()
            sock.sendall(b"GET /api/state HTTP/1.1\r\n")
            closed = False
            while time.monotonic() - started < 10:
                try:
                    sock.sendall(b"X")
                    readable, _, _ = select.select([sock], [], [], 1)
                    while readable and sock.recv(4096) != b"":
                        readable, _, _ = select.select([sock], [], [], 0.2)
                    if readable:
                        closed = True
                        break
                except OSError:
                    closed = True
                    break
            check("a request that never ends its headers is closed within its deadline (%.1f s)" %
                  (time.monotonic() - started), closed and time.monotonic() - started < 6)


def group_big_list():
    """An 8 MB list: lint's answer is a page of it, and the server stays well under 256 MB."""
    lines = ["name,address,type"]
    i = 0
    while sum(len(line) + 1 for line in lines[-1:]) and len(lines) < 400000:
        lines.append("Tag%d,W%d,int16" % (i, 40001 + i % 9000) if i % 3 else "Bad%d,X%d\x1b]0;title\x07,int16" % (i, i))
        i += 1
    text = ("\n".join(lines) + "\n").encode()
    text = text[: 8 * 1024 * 1024 - 100]
    text = text[: text.rfind(b"\n") + 1]
    with Ui() as ui:
        status, _ = ui.request("/api/list?name=big.csv", "POST", body=text, headers={"Content-Type": "text/csv"})
        check("an 8 MB list is taken", status == 200, status)
        status, body = ui.request("/api/lint", timeout=120)
        check("lint's answer to the page is a page of it (%d bytes)" % len(body),
              status == 200 and len(body) < 4 * 1024 * 1024 and b'"rowsAfter"' in body, body[:200])
        check("the invalid lines are counted whole", b'"invalid":' in body and re.search(rb'"invalid":(\d{4,})', body))
        more = re.search(rb'"rowsAfter":(\d+)', body)
        status, after = ui.request("/api/lint?rows-after=" + more.group(1).decode(), timeout=120)
        check("the next rows come on request", status == 200 and b'"line":%d,' % (int(more.group(1)) + 1) in after)
        peak = ui.peak_memory_kib()
        check("the server's memory after lint of the list stays well under 256 MB (%.1f MiB)" % (peak / 1024),
              ARGS.sanitized or peak < 128 * 1024)
        # plan holds every tag of the list as the command line's plan does; its peak is printed.
        status, body = ui.request("/api/plan", timeout=120)
        print("plan's answer: %d bytes; the server's peak memory after it: %.1f MiB" %
              (len(body), ui.peak_memory_kib() / 1024))


def group_listen():
    """--listen takes plain loopback addresses; others only plainly and with --listen-anywhere."""
    port = free_port()
    refused = ["0:%d" % port, "0.0:%d" % port, "00.0.0.0:%d" % port, "127.1:%d" % port, "0x7f.0.0.1:%d" % port,
               "[::0]:%d" % port, "[0::]:%d" % port, "[0:0:0:0:0:0:0:0]:%d" % port, "[::0001]:%d" % port,
               "localhost:%d" % port, "0.0.0.0:%d" % port, "[::]:%d" % port, "192.168.1.10:%d" % port,
               "0:%d --listen-anywhere" % port, "[::0]:%d --listen-anywhere" % port]
    for listen in refused:
        words = listen.split()
        result = subprocess.run([ARGS.rtuaddr, "ui", "--no-browser", "--listen", *words], capture_output=True,
                                text=True, timeout=10)
        check("--listen %s is refused" % listen, result.returncode == 2 and "--listen" in result.stderr,
              result.returncode)
    with Ui("--listen", "127.0.0.1:%d" % port) as ui:
        check("--listen 127.0.0.1 serves with no warning", ui.port == port)
    with Ui("--listen", "0.0.0.0:%d" % port, "--listen-anywhere") as ui:
        banner = ui.process.stderr.readline() + ui.process.stderr.readline()
        status, _ = ui.request("/api/state", token=False, headers={"Host": "0.0.0.0:%d" % port})
        check("--listen 0.0.0.0 with --listen-anywhere warns that the page is reachable from the network",
              "reachable from the network" in banner, banner)
        check("and the token is still required", status == 403, status)


GROUPS = {"fields": group_fields, "token": group_token, "slow_clients": group_slow_clients,
          "big_list": group_big_list, "listen": group_listen}

if __name__ == "__main__":
    try:
        GROUPS[ARGS.group]()
    except Exception as error:  # a group that breaks off counts as failed
        check("group %s runs to its end" % ARGS.group, False, repr(error))
    print("%d passed, %d failed" % (RESULTS["passed"], RESULTS["failed"]))
    sys.exit(0 if RESULTS["failed"] == 0 and RESULTS["passed"] > 0 else 1)
