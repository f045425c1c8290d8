"""What the publish tests share: Debian's mosquitto broker on a free loopback port (its state in a
scratch directory, so that a group may stop it and start it again), mosquitto_sub as the reader
we did not write, `rtuaddr serve --tcp` as the device, the metrics page read over HTTP and the
page of ui --subscribe asked through its API.  Every process a group starts is ended by cleanup.
"""
import getpass
import json
import os
import re
import signal
import subprocess
import sys
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "device"))

from device_fixture import free_port, lines_of, next_line  # noqa: E402

from device_support import ARGS, check, scratch_directory, written  # noqa: E402

PROCESSES = []  # every process a group starts, ended by cleanup even when the group fails


def started(command, **options):
    process = subprocess.Popen(command, **options)
    PROCESSES.append(process)
    return process


def end(process, how=signal.SIGTERM):
    if process.poll() is None:
        process.send_signal(how)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def cleanup():
    for process in PROCESSES:
        end(process, signal.SIGKILL)


def wait_port(port, seconds=10):
    import socket
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1):
                return True
        except OSError:
            time.sleep(0.05)
    return False


class Broker:
    """Debian's mosquitto on a free loopback port, its sessions kept in a directory of its own
    so that a restarted broker still holds the reader's subscription and queued messages."""

    def __init__(self):
        self.directory = scratch_directory("rtuaddr-broker-")
        self.port = free_port()
        self.config = written(self.directory, "mosquitto.conf",
                              f"listener {self.port} 127.0.0.1\nallow_anonymous true\npersistence true\n"
                              f"persistence_location {self.directory}/\nautosave_interval 1\n"
                              # Started by root, mosquitto would become the user mosquitto, who
                              # cannot write the scratch directory: it stays the one who runs it.
                              f"max_queued_messages 0\nuser {getpass.getuser()}\n")
        self.process = None
        self.start()

    def start(self):
        log = open(os.path.join(self.directory, "broker.log"), "a")
        self.process = started(["mosquitto", "-c", self.config], stdout=log, stderr=log)
        check(wait_port(self.port), "the broker listens")

    def stop(self):
        end(self.process)

    def url(self, prefix):
        return f"mqtt://127.0.0.1:{self.port}/{prefix}"


class Reader:
    """mosquitto_sub on a persistent session (QoS 1): it takes again what the broker kept for it
    after a restart.  lines() are its "TOPIC PAYLOAD" lines once it has ended."""

    def __init__(self, broker, topic, name="reader"):
        self.path = os.path.join(broker.directory, name + ".out")
        self.out = open(self.path, "w")
        # -R: not the retained messages the broker sends again when the reader subscribes again
        # after a restart; those it kept for the session come as they were published.
        self.process = started(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-q", "1", "-c", "-i",
                                f"rtuaddr-test-{name}", "-t", topic, "-v", "-R"], stdout=self.out,
                               stderr=subprocess.STDOUT)
        time.sleep(0.5)  # subscribed before the poll starts

    def lines(self, settle=1.0):
        time.sleep(settle)
        end(self.process)
        self.out.close()
        with open(self.path) as f:
            return [line.rstrip("\n") for line in f if line.strip()]


class Device:
    def __init__(self, values=None, *faults):
        self.port = free_port()
        arguments = (["--values", values] if values else []) + list(faults)
        self.process = started([ARGS.rtuaddr, "serve", "--tcp", str(self.port), *arguments],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        check(next_line(lines_of(self.process), 20).startswith("serving"), "the simulator starts")
        self.where = f"127.0.0.1:{self.port}"


def samples(lines, prefix):
    """The reader's lines below prefix (not its state or lost topics) as (topic, payload)."""
    found = []
    for line in lines:
        topic, _, payload = line.partition(" ")
        if topic.startswith(prefix + "/") and topic not in (prefix + "/state", prefix + "/lost"):
            found.append((topic, json.loads(payload)))
    return found


def in_order_once(got):
    """Each topic's samples are in the order they were taken, none twice."""
    for topic in {t for t, _ in got}:
        times = [payload["time"] for t, payload in got if t == topic]
        if times != sorted(times) or len(set(times)) != len(times):
            return False
    return True


def in_order_through_outage(got):
    """Each topic's samples in the order taken, as QoS 1 delivers them through a lost connection:
    the one sample in flight as the connection went may come a second time, right after itself;
    every other comes once.  The distinct samples of each topic, or None when that does not hold."""
    distinct = {}
    for topic in {t for t, _ in got}:
        times = [payload["time"] for t, payload in got if t == topic]
        again = [i for i in range(1, len(times)) if times[i] == times[i - 1]]
        once = [times[i] for i in range(len(times)) if i not in again]
        if len(again) > 1 or once != sorted(set(once)):
            return None
        distinct[topic] = once
    return distinct


def scrape(port, path="/metrics", method="GET", host=None):
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", method=method)
    if host:
        request.add_header("Host", host)
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.status, answer.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode()


class SubscribedPage:
    """rtuaddr ui --subscribe: its address and token from its first line, its API asked with the
    token's header and the Host it listens on, as the page's script asks it."""

    def __init__(self, *arguments, env=None):
        self.process = started([ARGS.rtuaddr, "ui", "--no-browser", *arguments], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=env)
        line = next_line(lines_of(self.process), 20)
        match = re.match(r"http://([0-9.]+):(\d+)/\?token=([0-9a-f]+)", line or "")
        check(match is not None, f"ui prints its address: {line!r}")
        self.authority = f"{match.group(1)}:{match.group(2)}"
        self.token = match.group(3)

    def get(self, path, token=True):
        headers = {"Host": self.authority}
        if token:
            headers["X-Rtuaddr-Token"] = self.token
        request = urllib.request.Request(f"http://{self.authority}{path}", headers=headers)
        try:
            with urllib.request.urlopen(request, timeout=10) as answer:
                return answer.status, answer.read().decode()
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode()

    def topics(self, path="/api/subscribed"):
        status, body = self.get(path)
        check(status == 200, f"{path}: {status} {body}")
        page = json.loads(body)
        return page, {entry["topic"]: entry["payload"] for entry in page["topics"]}


def wait_for(condition, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    return condition()
