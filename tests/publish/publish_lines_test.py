#!/usr/bin/env python3
"""A poll of two lines (two simulators `rtuaddr serve --tcp`, one a line) publishing to one
mosquitto broker and serving one metrics page, read by mosquitto_sub and checked by promtool; and
the page of ui --subscribe at its cap of topics.  Each group starts and ends its own broker,
simulators, reader and page on free loopback ports.

  publish_lines_test.py --group NAME --rtuaddr PATH --state DIR --source DIR
"""
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device"))

from device_support import ARGS, check, run_group, scratch_directory, written  # noqa: E402

from publish_fixture import (Broker, Device, Reader, SubscribedPage, cleanup, end, free_port,  # noqa: E402
                             in_order_through_outage, samples, scrape, started, wait_for, wait_port)

# Flow on each link (the same address and name, told apart by the link), and on link 2 a
# register its simulator refuses with exception 04.
PLANT = "Name,Link,Station,Address,Type\nFlow,1,1,W40001,int16\nFlow,2,1,W40001,int16\nBad,2,1,W40100,int16\n"


def two_lines(directory):
    """The plant's list and the --line arguments of two simulators, 11 and 22 in their W40001."""
    arguments = []
    for link, value, faults in ((1, 11, []), (2, 22, ["--exception", "W40100=4"])):
        device = Device(written(directory, f"line{link}.csv", f"address,value,type\nW40001,{value},int16\n"), *faults)
        arguments += ["--line", f"{link}=tcp:{device.where}"]
    return written(directory, "plant.csv", PLANT), arguments


def group_lines_publish():
    """Two lines, one broker, --publish-on every, the broker stopped for 2 s mid-poll: both links'
    topics arrive, each sample once and in order; the run says once that the broker is away and
    once that it is back; the refused register goes out as quality bad with its error."""
    directory = scratch_directory("rtuaddr-lines-publish-")
    tags, lines = two_lines(directory)
    broker = Broker()
    reader = Reader(broker, "plant/#")
    polls = 60  # 6 s: time for the poller to find the broker back (it tries again every 2 s at most)
    poll = started([ARGS.rtuaddr, "poll", tags, *lines, "--count", str(polls), "--interval", "0.1", "--publish",
                    broker.url("plant"), "--publish-on", "every"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                   text=True)
    time.sleep(1.0)
    broker.stop()
    time.sleep(2.0)
    broker.start()
    out, err = poll.communicate(timeout=60)
    got = samples(reader.lines(2.0), "plant")
    topics = {topic for topic, _ in got}
    check(topics == {"plant/1/1/Flow", "plant/2/1/Flow", "plant/2/1/Bad"}, f"both links' topics: {sorted(topics)}")
    distinct = in_order_through_outage(got) or {}
    for topic in sorted(topics):
        check(len(distinct.get(topic, [])) == polls, f"{topic}: {len(distinct.get(topic, []))} distinct samples "
              f"of {polls} in order, the one in flight at most twice: {[p['time'] for t, p in got if t == topic]}")
    check(out.count(" is away (") == 1 and out.count(" is back: ") == 1, f"away and back once for the run: {out}")
    # Exit status 1 for the refused register alone: every sample was sent.
    check(poll.returncode == 1 and f": {3 * polls} sent, 0 not sent, 0 lost" in out, f"summary: {out}{err}")
    values = {topic: {p["value"] for t, p in got if t == topic} for topic in topics}
    check(values.get("plant/1/1/Flow") == {11} and values.get("plant/2/1/Flow") == {22}, f"each line's value: {values}")
    bad = [payload for topic, payload in got if topic == "plant/2/1/Bad"]
    check(bad and all(p["quality"] == "bad" and p["ok"] is False and p["value"] is None and
                      "exception 04" in p.get("error", "") and p["link"] == 2 for p in bad), f"a bad reading: {bad[:1]}")
    good = [payload for topic, payload in got if topic != "plant/2/1/Bad"]
    check(all(p["quality"] == "good" and "error" not in p for p in good), f"good readings: {good[:2]}")


def group_lines_metrics():
    """Two lines and one metrics page, with --publish: each line's series under its link label
    (both lines' Flow at W40001 are two series), each request counted on its own line, and a page
    promtool accepts."""
    directory = scratch_directory("rtuaddr-lines-metrics-")
    tags, lines = two_lines(directory)
    broker = Broker()
    port = free_port()
    poll = started([ARGS.rtuaddr, "poll", tags, *lines, "--interval", "0.1", "--count", "50", "--metrics", str(port),
                    "--publish", broker.url("plant")], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    check(wait_port(port), "the metrics endpoint listens")

    refused = 'link="2",station="1",function="0x03",first="40100",last="40100",result="failed"} '

    def polled():
        """The page once both lines have polled, link 2's refused register counted."""
        status, text = scrape(port)
        return text if status == 200 and refused in text and refused + "0\n" not in text else None

    text = wait_for(polled, 10) or ""
    checked = subprocess.run(["promtool", "check", "metrics"], input=text, capture_output=True, text=True, timeout=30)
    check(checked.returncode == 0, f"promtool: {checked.stdout}{checked.stderr}\n{text}")
    for line in ('rtuaddr_value{link="1",station="1",name="Flow",address="W40001",units=""} 11',
                 'rtuaddr_value{link="2",station="1",name="Flow",address="W40001",units=""} 22'):
        check(line in text.splitlines(), f"{line} in {text}")
    check('address="W40100"' not in text.split("# HELP rtuaddr_request_total")[0], "a failed tag has no value")
    totals = {line.rsplit(" ", 1)[0]: int(line.rsplit(" ", 1)[1]) for line in text.splitlines()
              if line.startswith("rtuaddr_request_total{")}
    request = 'link="{}",station="1",function="0x03",first="{}",last="{}",result="{}"'
    for link, first, result in ((1, 40001, "good"), (2, 40001, "good"), (2, 40100, "failed")):
        name = "rtuaddr_request_total{" + request.format(link, first, first, result) + "}"
        check(totals.get(name, 0) >= 1, f"{name}: {totals}")
    check(totals.get("rtuaddr_request_total{" + request.format(1, 40100, 40100, "failed") + "}") is None,
          f"link 1 has no request of link 2: {totals}")
    end(poll, signal.SIGINT)


def mqtt_packet(kind, body):
    """An MQTT 3.1.1 packet: its first byte, the remaining length as a variable-length number, the body."""
    length, encoded = len(body), b""
    while True:
        digit, length = length % 128, length // 128
        encoded += bytes([digit | (0x80 if length else 0)])
        if not length:
            return bytes([kind]) + encoded + body


def mqtt_string(text):
    data = text.encode()
    return struct.pack("!H", len(data)) + data


def publish_retained(port, topics):
    """Each topic retained with its own payload at QoS 0, over one connection, then one at QoS 1
    whose acknowledgement says the broker has taken all before it.  mosquitto_pub publishes one
    topic a process: a hundred thousand of them would take minutes, so the test speaks the few
    packets it needs itself."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as connection:
        connection.sendall(mqtt_packet(0x10, mqtt_string("MQTT") + bytes([4, 0x02]) + struct.pack("!H", 60) +
                                       mqtt_string("rtuaddr-test-many")))
        check(connection.recv(4) == b"\x20\x02\x00\x00", "the broker takes the publisher")
        packets = [mqtt_packet(0x31, mqtt_string(topic) + json.dumps({"value": i}).encode())
                   for i, topic in enumerate(topics[:-1])]
        packets.append(mqtt_packet(0x33, mqtt_string(topics[-1]) + struct.pack("!H", 1) + b'{"value":-1}'))
        connection.sendall(b"".join(packets))
        answer = b""
        while len(answer) < 4:
            part = connection.recv(4 - len(answer))
            check(part, "the broker acknowledges the last topic")
            if not part:
                break
            answer += part
        check(answer == b"\x40\x02\x00\x01", f"PUBACK of the last topic: {answer!r}")
        connection.sendall(mqtt_packet(0xE0, b""))


def group_subscriber_cap():
    """The page keeps 100,000 topics: 100,040 retained topics give 100,000 on the page and 40
    counted as dropped; past the cap a new topic is dropped and counted while a kept topic still
    takes its new payload."""
    broker = Broker()
    cap, over = 100_000, 40
    publish_retained(broker.port, [f"many/t/{i:06d}" for i in range(cap + over)])
    page = SubscribedPage("--subscribe", broker.url("many"))
    full = wait_for(lambda: (lambda p: p if p["count"] + p["droppedTopics"] >= cap + over else None)(
        page.topics("/api/subscribed?limit=1")[0]), 20)
    check(full is not None and full["count"] == cap and full["droppedTopics"] == over and full["maxTopics"] == cap,
          f"at the cap: {full and {k: v for k, v in full.items() if k != 'topics'}}")
    kept = full["topics"][0]["topic"] if full and full["topics"] else "many/t/000000"
    publish_retained(broker.port, ["many/t/new-one", kept])
    after = wait_for(lambda: (lambda p: p if p["droppedTopics"] > over and
                              json.loads(p["topics"][0]["payload"]) == {"value": -1} else None)(
        page.topics("/api/subscribed?limit=1")[0]), 10)
    check(after is not None and after["count"] == cap and after["droppedTopics"] == over + 1 and
          after["topics"][0]["topic"] == kept, f"past the cap: {after and after['droppedTopics']} {after}"[:400])
    end(page.process, signal.SIGINT)


run_group(globals(), cleanup=cleanup)
