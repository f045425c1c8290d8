#!/usr/bin/env python3
"""poll --publish against Debian's mosquitto broker, with mosquitto_sub as the reader we did not
write and `rtuaddr serve --tcp` as the device; poll --metrics read over HTTP and checked by
Debian's promtool.  Each group starts and ends its own broker, simulator and reader on free
loopback ports (the broker's state in a scratch directory), so that a group may kill its broker.

  publish_test.py --group NAME --rtuaddr PATH --state DIR --source DIR
"""
import getpass
import json
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device"))

from device_support import ARGS, check, run_group, scratch_directory, tool, written  # noqa: E402

from publish_fixture import (Broker, Device, Reader, SubscribedPage, cleanup, end, free_port,  # noqa: E402
                             in_order_once, in_order_through_outage, samples, scrape, started, wait_for, wait_port)


def group_topics():
    """Topics and payloads of a list polled from the simulator: read --json's object for each
    sample, on PREFIX/LINK/STATION/NAME, retained; online and offline on PREFIX/state."""
    directory = scratch_directory("rtuaddr-topics-")
    values = written(directory, "values.csv", "address,value,type\nW40001,1234,int16\nW40002,1.5,float\n")
    tags = written(directory, "tags.csv", "name,address,type,units\nFlow/Rate,W40002,float,m3/h\n,W40001,int16,\n"
                   "Pump+1,B1,bool,\n")
    broker = Broker()
    device = Device(values)
    reader = Reader(broker, "plant/#")
    result = tool("poll", tags, "--tcp", device.where, "--count", "3", "--interval", "0.1",
                  "--publish", broker.url("plant"))
    check(result.returncode == 0, f"poll: {result.stdout}{result.stderr}")
    check("published to mqtt://127.0.0.1:" in result.stdout and ": 3 sent, 0 not sent, 0 lost" in result.stdout,
          f"poll's summary: {result.stdout}")
    lines = reader.lines()
    check(lines[0] == "plant/state online" and lines[-1] == "plant/state offline", f"state: {lines}")
    got = samples(lines, "plant")
    # --publish-on change: three polls of values that hold give one sample a tag.
    check([topic for topic, _ in got] == ["plant/0/1/W40001", "plant/0/1/Flow%2FRate", "plant/0/1/Pump%2B1"]
          or sorted(topic for topic, _ in got) == sorted(["plant/0/1/W40001", "plant/0/1/Flow%2FRate",
                                                          "plant/0/1/Pump%2B1"]), f"topics: {got}")
    by_topic = dict(got)
    flow = by_topic.get("plant/0/1/Flow%2FRate", {})
    check({k: flow.get(k) for k in ("address", "name", "type", "ok", "values", "units", "line")} ==
          {"address": "W40002", "name": "Flow/Rate", "type": "float", "ok": True, "values": [1.5], "units": "m3/h",
           "line": 2},
          f"payload of Flow/Rate: {flow}")
    check(flow.get("time", "").startswith("20") and "error" not in flow, f"time of Flow/Rate: {flow}")
    # The names beside read --json's own: the one value, and the quality.
    check(flow.get("value") == 1.5 and flow.get("quality") == "good", f"value and quality of Flow/Rate: {flow}")
    check(by_topic.get("plant/0/1/W40001", {}).get("values") == [1234], f"W40001: {by_topic}")
    check(by_topic.get("plant/0/1/Pump%2B1", {}).get("values") == [0], f"Pump+1: {by_topic}")
    # read --json gives the same members for the same tag.
    read = tool("read", tags, "--tcp", device.where, "--json")
    first = json.loads(read.stdout.splitlines()[0])
    check(set(first) == set(flow), f"read --json's members {sorted(first)} and the payload's {sorted(flow)}")
    # Retained: a reader that comes later sees each tag's last sample and the poller's state.
    later = subprocess.run(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-t", "plant/#", "-v",
                            "-W", "2"], capture_output=True, text=True, timeout=10)
    retained = sorted(line.split(" ", 1)[0] for line in later.stdout.splitlines())
    check(retained == sorted(["plant/0/1/Flow%2FRate", "plant/0/1/Pump%2B1", "plant/0/1/W40001", "plant/state"]),
          f"retained: {later.stdout}")
    # --json: the summary's publish member.
    result = tool("poll", tags, "--tcp", device.where, "--count", "1", "--json", "--publish", broker.url("json"))
    summary = json.loads(result.stdout.splitlines()[-1]) if result.stdout else {}
    check(result.returncode == 0 and summary.get("publish") == {"broker": f"mqtt://127.0.0.1:{broker.port}",
                                                                "sent": 3, "notSent": 0, "lost": 0, "refused": 0},
          f"--json summary: {result.stdout}")
    # A failed tag is published too, with its error: the broker is told when a value goes bad.
    reader = Reader(broker, "bad/#", "bad")
    failing = Device(None, "--exception", "W40005=4")
    result = tool("poll", "W40005", "--tcp", failing.where, "--count", "1", "--publish", broker.url("bad"))
    bad = samples(reader.lines(), "bad")
    check(result.returncode == 1 and len(bad) == 1 and bad[0][1]["ok"] is False and bad[0][1]["error"] and
          bad[0][1]["quality"] == "bad" and bad[0][1]["value"] is None,
          f"a failed read: {result.stdout}{result.stderr} {bad}")


def poll_through_outage(buffer, away_seconds, polls=60):
    """poll --publish-on every through a broker stopped for away_seconds mid-poll and started
    again: the poll's output and exit status, what the reader got, and the samples taken."""
    broker = Broker()
    device = Device()
    reader = Reader(broker, "line/#")
    poll = started([ARGS.rtuaddr, "poll", "W40001", "W40002", "--tcp", device.where, "--count", str(polls),
                    "--interval", "0.1", "--publish", broker.url("line"), "--publish-on", "every",
                    "--publish-buffer", str(buffer)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    time.sleep(1.0)
    broker.stop()
    time.sleep(away_seconds)
    broker.start()
    out, err = poll.communicate(timeout=60)
    return poll.returncode, out + err, reader.lines(2.0), polls * 2


def group_broker_restart():
    """The broker stopped for 2.5 s mid-poll and started again: polling goes on, the poller says
    the broker is away and back, and every sample arrives in order (QoS 1: the one in flight as the
    broker went may come twice, right after itself)."""
    status, output, lines, taken = poll_through_outage(100_000, 2.5)
    got = samples(lines, "line")
    check(status == 0, f"poll's status {status}: {output}")
    check("is away (the connection was lost): " in output and "is back: " in output, f"away and back: {output}")
    distinct = in_order_through_outage(got)
    check(distinct is not None and sum(map(len, distinct.values())) == taken,
          f"{len(got)} samples for {taken} taken, in order, the one in flight at most twice: {lines}")
    check(f": {taken} sent, 0 not sent, 0 lost" in output, f"summary: {output}")
    check(lines.count("line/state online") == 2 and lines[-1] == "line/state offline", f"state: {lines}")


def group_full_buffer():
    """A buffer of 6 while the broker is away for 2.5 s at 20 samples a second: the oldest go,
    their count is printed, in the summary and on PREFIX/lost, and the rest arrive in order."""
    status, output, lines, taken = poll_through_outage(6, 2.5)
    got = samples(lines, "line")
    summary = [line for line in output.splitlines() if "published to" in line]
    lost = int(summary[0].rsplit(", ", 1)[1].split()[0]) if summary else -1
    check(status == 1, f"a poll that lost samples fails: {status}")
    check("lost, the oldest, as the buffer of 6 was full" in output, f"loss printed: {output}")
    # A sample in flight as the buffer overflows may be counted lost and still arrive once the
    # broker is back (QoS 1 resends it): the count may then exceed by that one, never fall short.
    distinct = list(dict.fromkeys((topic, payload["time"]) for topic, payload in got))
    check(lost > 0 and taken <= len(distinct) + lost <= taken + 1 and
          in_order_once([(topic, {"time": time}) for topic, time in distinct]),
          f"{len(got)} received ({len(distinct)} distinct) + {lost} lost of {taken}: {output} {lines}")
    counts = [int(line.split(" ", 1)[1]) for line in lines if line.startswith("line/lost ")]
    check(counts and counts[-1] <= lost and counts == sorted(counts), f"line/lost: {counts}, lost {lost}")


def group_will():
    """A poller killed: the broker delivers its will, offline on PREFIX/state."""
    broker = Broker()
    device = Device()
    reader = Reader(broker, "cell/state")
    poll = started([ARGS.rtuaddr, "poll", "W40001", "--tcp", device.where, "--interval", "0.2",
                    "--publish", broker.url("cell")], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.5)
    poll.kill()
    poll.wait()
    lines = reader.lines(1.5)
    check(lines == ["cell/state online", "cell/state offline"], f"birth and will: {lines}")


def group_spool():
    """With the broker away, what waits when the poll is stopped (SIGTERM, as a service manager
    stops it for a restart) is kept in --publish-spool DIR and sent first by the next poll, in
    order, once the broker is there."""
    directory = scratch_directory("rtuaddr-spool-")
    broker = Broker()
    device = Device()
    reader = Reader(broker, "spool/#")
    broker.stop()
    first = started([ARGS.rtuaddr, "poll", "W40001", "--tcp", device.where, "--interval", "0.1", "--publish",
                     broker.url("spool"), "--publish-on", "every", "--publish-spool", directory,
                     "--publish-timeout", "0.5"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    time.sleep(1.0)
    first.send_signal(signal.SIGTERM)
    out, _ = first.communicate(timeout=30)
    kept = os.path.join(directory, "rtuaddr-samples.spool")
    waited = re.search(r": 0 sent, (\d+) not sent \(kept in ", out)
    taken = int(waited.group(1)) if waited else 0
    check(first.returncode == 1 and taken >= 3 and "(interrupted)" in out, f"first poll: {out}")
    check(os.path.exists(kept) and len(open(kept).read().splitlines()) == taken, f"{taken} samples in the spool")
    broker.start()
    second = tool("poll", "W40001", "--tcp", device.where, "--count", "1", "--publish", broker.url("spool"),
                  "--publish-on", "every", "--publish-spool", directory)
    check(second.returncode == 0 and f"{taken} samples of an earlier poll" in second.stderr and
          f": {taken + 1} sent, 0 not sent" in second.stdout, f"second poll: {second.stdout}{second.stderr}")
    got = samples(reader.lines(), "spool")
    check(len(got) == taken + 1 and in_order_once(got), f"{taken + 1} samples in order: {got}")
    check(not os.path.exists(kept), "the spool is emptied once sent")


def group_login_tls():
    """mqtts:// with --ca and --mqtt-user, the password from RTUADDR_MQTT_PASSWORD: the samples go
    to a broker that takes only TLS and a login; a wrong password or another certificate
    authority is said, and the samples are not counted as sent."""
    directory = scratch_directory("rtuaddr-tls-")

    def openssl(*arguments):
        done = subprocess.run(["openssl", *arguments], cwd=directory, capture_output=True, text=True, timeout=60)
        check(done.returncode == 0, f"openssl {arguments}: {done.stderr}")

    for name in ("ca", "other"):
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key", "-out", f"{name}.pem",
                "-days", "2", "-subj", f"/CN=rtuaddr test {name}")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
            "/CN=127.0.0.1")
    written(directory, "san.ext", "subjectAltName=IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
            "server.pem", "-days", "2", "-extfile", "san.ext")
    passwords = os.path.join(directory, "passwd")
    subprocess.run(["mosquitto_passwd", "-b", "-c", passwords, "line1", "s3cret"], check=True, timeout=30)
    port = free_port()
    config = written(directory, "mosquitto.conf",
                     f"listener {port} 127.0.0.1\ncafile {directory}/ca.pem\ncertfile {directory}/server.pem\n"
                     f"keyfile {directory}/server.key\nallow_anonymous false\npassword_file {passwords}\n"
                     f"user {getpass.getuser()}\n")
    started(["mosquitto", "-c", config], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(wait_port(port), "the TLS broker listens")
    device = Device()
    out = open(os.path.join(directory, "reader.out"), "w")
    reader = started(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "--cafile", f"{directory}/ca.pem",
                      "-u", "line1", "-P", "s3cret", "-t", "tls/#", "-v"], stdout=out, stderr=subprocess.STDOUT)
    time.sleep(0.7)
    url = f"mqtts://127.0.0.1:{port}/tls"

    def poll(ca, password, publish_timeout="1"):
        return subprocess.run([ARGS.rtuaddr, "poll", "W40001", "--tcp", device.where, "--count", "2", "--interval",
                               "0.2", "--publish", url, "--ca", os.path.join(directory, ca), "--mqtt-user", "line1",
                               "--publish-timeout", publish_timeout], capture_output=True, text=True, timeout=60,
                              env={**os.environ, "RTUADDR_MQTT_PASSWORD": password})

    # The good login has time for its TLS handshake on a loaded machine; the refused ones run out.
    good = poll("ca.pem", "s3cret", publish_timeout="10")
    check(good.returncode == 0 and ": 1 sent, 0 not sent" in good.stdout, f"TLS and login: {good.stdout}{good.stderr}")
    wrong = poll("ca.pem", "wrong")
    check(wrong.returncode == 1 and "refuses the connection" in wrong.stdout and ": 0 sent, 1 not sent"
          in wrong.stdout, f"a wrong password: {wrong.stdout}{wrong.stderr}")
    stranger = poll("other.pem", "s3cret")
    # The refusal is named whether the handshake failed as the connection was made or after it.
    check(stranger.returncode == 1 and "not sent (--publish-timeout ran out; " in stranger.stdout and
          "A TLS error occurred" in stranger.stdout and ": 0 sent, 1 not sent" in stranger.stdout,
          f"another certificate authority: {stranger.stdout}{stranger.stderr}")
    check("s3cret" not in " ".join(good.args), "the password is not on the command line")
    end(reader)
    out.close()
    with open(out.name) as f:
        got = [line for line in f.read().splitlines() if line.startswith("tls/0/")]
    check(len(got) == 1 and '"values":[0]' in got[0], f"the reader over TLS: {got}")


def group_metrics():
    """poll --metrics: Prometheus's text that promtool accepts, with the tags' values and the
    requests' counts; read-only, its Host checked, on 127.0.0.1 by default."""
    directory = scratch_directory("rtuaddr-metrics-")
    values = written(directory, "values.csv", "address,value,type\nW40001,1234,int16\nW40002,-2.5,float\n")
    tags = written(directory, "tags.csv", 'name,address,type,units\n"Flow ""A""",W40002,float,°C\n,W40001,int16,\n'
                   "Motor,W40010,string,\n")
    device = Device(values)
    port = free_port()
    poll = started([ARGS.rtuaddr, "poll", tags, "--tcp", device.where, "--interval", "0.2", "--count", "25",
                    "--metrics", str(port)], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    check(wait_port(port), "the metrics endpoint listens")
    time.sleep(0.6)
    status, text = scrape(port)
    check(status == 200, f"GET /metrics: {status}")
    checked = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True, text=True,
                             timeout=30)
    check(checked.returncode == 0, f"promtool: {checked.stdout}{checked.stderr}\n{text}")
    for line in ('rtuaddr_value{link="0",station="1",name="Flow \\"A\\"",address="W40002",units="°C"} -2.5',
                 'rtuaddr_value{link="0",station="1",name="",address="W40001",units=""} 1234',
                 "rtuaddr_poll_interval_seconds 0.2"):
        check(line in text.splitlines(), f"{line} in {text}")
    check("Motor" not in text, "a string tag has no value")
    goods = [line for line in text.splitlines() if line.startswith("rtuaddr_request_total") and 'result="good"' in line]
    check(goods and all(int(line.rsplit(" ", 1)[1]) >= 2 for line in goods), f"good counts: {goods}")
    check(scrape(port, method="POST")[0] == 405, "POST is refused")
    check(scrape(port, "/")[0] == 404, "only /metrics")
    check(scrape(port, host="rebound.example:80")[0] == 403, "a Host that is not loopback")
    end(poll, signal.SIGINT)
    # The address forms serve --tcp takes, and --publish's options only with --publish.
    for arguments, words in ((["--metrics", "0127.0.0.1:9100"], "four decimal numbers"),
                             (["--metrics", "127.0.0.1:0"], "port from 1 to 65535"),
                             (["--publish-on", "every"], "needs --publish"),
                             (["--publish", "tcp://x/p"], "must be mqtt://"),
                             (["--publish", "mqtt://127.0.0.1/p", "--ca", "ca.pem"], "--ca is for an mqtts://"),
                             (["--publish", "mqtt://127.0.0.1/p", "--publish-on", "often"], "change or every")):
        result = tool("poll", "W40001", "--tcp", device.where, "--count", "1", *arguments)
        check(result.returncode == 2 and words in result.stderr, f"{arguments}: {result.stderr}")


def group_subscribe():
    """Two pollers, each on its own simulator and line, publish below one prefix of one broker;
    ui --subscribe shows both lines' values and both pollers' states through its API, read only,
    and a poller that ends goes offline on the page.  What the broker sends is data: a payload
    that is no JSON, with control bytes, comes back as JSON text."""
    directory = scratch_directory("rtuaddr-subscribe-")
    tags = written(directory, "tags.csv", "name,address,type\nFlow,W40001,int16\n")
    broker = Broker()
    pollers = []
    for line, value in (("line1", 111), ("line2", 222)):
        values = written(directory, f"{line}.csv", f"address,value,type\nW40001,{value},int16\n")
        device = Device(values)
        pollers.append(started([ARGS.rtuaddr, "poll", tags, "--tcp", device.where, "--interval", "0.2",
                                "--publish", broker.url(f"plant/{line}")],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    page = SubscribedPage("--subscribe", broker.url("plant"))
    wanted = {"plant/line1/state", "plant/line2/state", "plant/line1/0/1/Flow", "plant/line2/0/1/Flow"}
    got = wait_for(lambda: (lambda t: t if wanted <= set(t) else None)(page.topics()[1]))
    check(got is not None, f"both pollers on the page: {page.topics()}")
    check(got["plant/line1/state"] == "online" and got["plant/line2/state"] == "online", f"states: {got}")
    for line, value in (("line1", 111), ("line2", 222)):
        sample = json.loads(got[f"plant/{line}/0/1/Flow"])
        check(sample.get("ok") is True and sample.get("values") == [value] and sample.get("name") == "Flow",
              f"{line}'s sample: {sample}")
    status, body = page.get("/api/state")
    check(status == 200 and json.loads(body).get("subscribed") == f"mqtt://127.0.0.1:{broker.port}",
          f"state: {status} {body}")
    # The page's rules hold for the new route: no token, no answer; pages bounded; read only.
    check(page.get("/api/subscribed", token=False)[0] == 403, "without the token")
    first, one = page.topics("/api/subscribed?limit=1")
    rest, others = page.topics("/api/subscribed?offset=1&limit=5000")
    check(len(one) == 1 and first["count"] >= 4 and set(one).isdisjoint(others) and
          len(one) + len(others) == first["count"], f"pages: {first} {rest}")
    for path in ("/api/subscribed?limit=5001", "/api/subscribed?offset=-1", "/api/subscribed?topic=x"):
        check(page.get(path)[0] == 400, f"{path} refused")
    check(page.get("/api/write")[0] in (403, 404), "no write route")
    subprocess.run([b"mosquitto_pub", b"-h", b"127.0.0.1", b"-p", str(broker.port).encode(), b"-t",
                    b"plant/odd/\"x", b"-m", b"not json \x1b]0;title\x07 \xff"], check=True, timeout=10)
    odd = wait_for(lambda: page.topics()[1].get('plant/odd/"x'))
    check(odd is not None and odd.startswith("not json \x1b]0;title\x07"), f"an odd payload as text: {odd!r}")
    # A poller that ends says offline on its state topic, and the page shows it.
    end(pollers[0], signal.SIGINT)
    check(wait_for(lambda: page.topics()[1].get("plant/line1/state") == "offline"), "line1 offline on the page")
    check(page.topics()[1]["plant/line2/state"] == "online", "line2 still online")
    # The broker away: the page says so and why, and comes back with it.
    broker.stop()
    away = wait_for(lambda: (lambda p: p if not p["connected"] else None)(page.topics()[0]))
    check(away is not None and away["problem"], f"the broker away: {away}")
    broker.start()
    check(wait_for(lambda: page.topics()[0]["connected"], 20), "connected again")
    end(page.process, signal.SIGINT)
    # Usage: the options that go with --subscribe, and its URL read as --publish reads its own.
    for arguments, words in ((["--mqtt-user", "x"], "needs --subscribe"),
                             (["--subscribe", "tcp://x/p"], "must be mqtt://"),
                             (["--subscribe", "mqtt://127.0.0.1/p", "--writable"], "read only: not with --writable"),
                             (["--subscribe", "mqtt://127.0.0.1/p", "--tcp", "127.0.0.1:1"], "not with --tcp"),
                             (["--subscribe", "mqtt://127.0.0.1/p", "--ca", "ca.pem"], "--ca is for an mqtts://")):
        result = tool("ui", "--no-browser", *arguments)
        check(result.returncode == 2 and words in result.stderr, f"{arguments}: {result.stderr}")


def group_subscribe_page():
    """The page of ui --subscribe in Debian's headless chromium: the value table holds both
    pollers' samples, read only (no Write button, no connect form), and a name with markup in it
    is shown as text."""
    import html.parser
    directory = scratch_directory("rtuaddr-subscribe-page-")
    tags = written(directory, "tags.csv", "name,address,type\n<b>Flow</b>,W40001,int16\n")
    broker = Broker()
    for line, value in (("line1", 111), ("line2", 222)):
        device = Device(written(directory, f"{line}.csv", f"address,value,type\nW40001,{value},int16\n"))
        result = tool("poll", tags, "--tcp", device.where, "--count", "1", "--publish", broker.url(f"plant/{line}"))
        check(result.returncode == 0, f"poll {line}: {result.stdout}{result.stderr}")
    page = SubscribedPage("--subscribe", broker.url("plant"))
    check(wait_for(lambda: len(page.topics()[1]) >= 4), f"the retained samples: {page.topics()}")
    dom = subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--virtual-time-budget=3000",
                          f"--user-data-dir={directory}/chromium", "--dump-dom",
                          f"http://{page.authority}/?token={page.token}"],
                         capture_output=True, text=True, timeout=60).stdout

    class Rows(html.parser.HTMLParser):
        def __init__(self):
            super().__init__()
            self.rows, self.inside, self.cell, self.buttons, self.hidden_form = [], False, None, 0, False

        def handle_starttag(self, tag, attributes):
            attributes = dict(attributes)
            if tag == "table":
                self.inside = attributes.get("id") == "values"
            if tag == "form" and attributes.get("id") == "connect-form":
                self.hidden_form = "hidden" in attributes
            if self.inside and tag == "tr":
                self.rows.append([])
            if self.inside and tag == "td":
                self.cell = ""
            if self.inside and tag == "button":
                self.buttons += 1

        def handle_endtag(self, tag):
            if self.inside and tag == "td":
                self.rows[-1].append(self.cell)
                self.cell = None
            if tag == "table":
                self.inside = False

        def handle_data(self, data):
            if self.cell is not None:
                self.cell += data

    rows = Rows()
    rows.feed(dom)
    shown = sorted((r[1], r[2], r[3], r[5], r[7]) for r in rows.rows if len(r) == 9)
    check(shown == [("<b>Flow</b>", "line1 0#1", "W40001", "111", "good"),
                    ("<b>Flow</b>", "line2 0#1", "W40001", "222", "good")], f"the page's values: {shown}")
    check(rows.buttons == 0 and rows.hidden_form, "read only: no Write button, no connect form")
    check("pollers: line1 offline, line2 offline" in dom, "the pollers' states on the page")
    end(page.process, signal.SIGINT)


run_group(globals(), cleanup=cleanup)
