#!/usr/bin/env python3
"""Samples a second one poller publishes to an MQTT broker: `rtuaddr poll --publish-on every` of
2,000 int16 tags from `rtuaddr serve --tcp` to Debian's mosquitto on loopback ports, each poll
as fast as the link answers (--interval 0.01), for a fixed number of polls.  The rate counts the
samples the broker acknowledged over the poll's whole run (the last ones sent within the end's
--publish-timeout), checked against what mosquitto_sub received; beside it the poller's CPU time
(user and system) and its peak resident memory.  Prints one Markdown table.  Run by
scripts/bench, or by hand on a quiet machine; not a test.

  publish_bench.py RTUADDR OUT_DIR [POLLS]
"""
import os
import re
import signal
import socket
import subprocess
import sys
import time

RTUADDR, OUT = sys.argv[1], sys.argv[2]
POLLS = int(sys.argv[3]) if len(sys.argv) > 3 else 100
TAGS = 2000


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port):
    for _ in range(200):
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return
        except OSError:
            time.sleep(0.05)
    sys.exit(f"nothing listens on {port}")


def main():
    os.makedirs(OUT, exist_ok=True)
    tags = os.path.join(OUT, "tags.csv")
    with open(tags, "w") as f:
        f.write("name,address,type\n")
        for i in range(TAGS):
            f.write(f"T{i:04d},W{40001 + i},int16\n")
    broker_port, device_port = free_port(), free_port()
    config = os.path.join(OUT, "mosquitto.conf")
    with open(config, "w") as f:
        f.write(f"listener {broker_port} 127.0.0.1\nallow_anonymous true\nmax_queued_messages 0\n")
    processes = []
    try:
        processes.append(subprocess.Popen(["mosquitto", "-c", config], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
        processes.append(subprocess.Popen([RTUADDR, "serve", "--tcp", str(device_port)], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
        wait_port(broker_port)
        wait_port(device_port)
        expected = POLLS * TAGS
        reader = subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker_port), "-q", "1",
                                   "-t", "bench/#", "-C", str(expected), "-W", "300"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        processes.append(reader)
        time.sleep(0.5)
        start = time.monotonic()
        log = os.path.join(OUT, "poll.out")
        with open(log, "w") as out:
            poll = subprocess.Popen([RTUADDR, "poll", tags, "--tcp", f"127.0.0.1:{device_port}", "--count",
                                     str(POLLS), "--interval", "0.01", "--publish",
                                     f"mqtt://127.0.0.1:{broker_port}/bench", "--publish-on", "every",
                                     "--publish-timeout", "120"], stdout=out, stderr=subprocess.STDOUT)
            _, status, usage = os.wait4(poll.pid, 0)
        elapsed = time.monotonic() - start
        with open(log) as f:
            output = f.read()
        received = sum(1 for _ in reader.stdout)
        reader.wait(timeout=30)
    finally:
        for process in processes:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                process.wait()
    sent = re.search(r"published to \S+ (\d+) sent, (\d+) not sent, (\d+) lost", output)
    if os.waitstatus_to_exitcode(status) != 0 or not sent:
        sys.exit(f"the poll failed:\n{output}")
    acknowledged = int(sent.group(1))
    cpu = usage.ru_utime + usage.ru_stime
    print(f"| measure (poll of {TAGS} tags, {POLLS} polls, --publish-on every) | figure |")
    print("|---|---|")
    print(f"| samples acknowledged by the broker | {acknowledged} of {expected} |")
    print(f"| samples mosquitto_sub received | {received} |")
    print(f"| wall time of the poll, the end's sending included | {elapsed:.2f} s |")
    print(f"| samples a second to the broker | {acknowledged / elapsed:,.0f} |")
    print(f"| poller's CPU time (user + system) | {cpu:.2f} s ({100 * cpu / elapsed:.0f} % of one core) |")
    print(f"| poller's CPU time a sample | {1e6 * cpu / max(acknowledged, 1):.1f} us |")
    print(f"| poller's peak resident memory | {usage.ru_maxrss / 1024:.1f} MiB |")


main()
