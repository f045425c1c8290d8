#!/usr/bin/env python3
"""Starts and stops the peers of the device tests as CTest fixtures.

  device_fixture.py start KIND --state DIR --rtuaddr PATH [--server PATH] [--source DIR]
  device_fixture.py stop KIND --state DIR

KIND rtu:       a socat pty pair with `rtuaddr serve` (stations 1, 2, 3) on one end
KIND tcp:       `rtuaddr serve --tcp` (stations 1, 2, 3) on a free local port
KIND libmodbus: the libmodbus test server on a socat pty pair (station 1) and on a free TCP port

The state file DIR/KIND.json holds the process ids, the client's pty and the TCP port.
The tests import from here what they need for peers of their own: free_port, pty_pair, and
lines_of, next_line, wait_line and rest_of, which read a process's lines with a deadline.
"""
import argparse
import json
import os
import queue
import signal
import socket
import subprocess
import sys
import threading
import time


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(path, text, process, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path, encoding="utf-8", errors="replace") as f:
                content = f.read()
            if text in content:
                return content
        if process.poll() is not None:
            break
        time.sleep(0.05)
    with open(path, encoding="utf-8", errors="replace") as f:
        sys.exit(f"fixture: {text!r} never came:\n{f.read()}")


def lines_of(process):
    """The lines a process prints, through a queue, so that a test waits for a line it expects
    with a guard instead of hanging on a line that never comes."""
    lines = queue.Queue()

    def pump():
        for line in process.stdout:
            lines.put(line)
        lines.put(None)

    threading.Thread(target=pump, daemon=True).start()
    return lines


def next_line(lines, seconds=60):
    """The next line, or "" when the output has ended or nothing comes for seconds."""
    try:
        line = lines.get(timeout=seconds)
    except queue.Empty:
        return ""
    if line is None:
        lines.put(None)  # the end stays seen by the next read
        return ""
    return line


def wait_line(lines, seen, wanted):
    """Takes lines into seen until one holds wanted; False when the output ends or stalls first."""
    while line := next_line(lines):
        seen.append(line)
        if wanted in line:
            return True
    return False


def rest_of(lines):
    """The lines until the output ends (or stalls), as one text."""
    rest = []
    while line := next_line(lines):
        rest.append(line)
    return "".join(rest)


SPAWNED = []


def spawn(command, log):
    with open(log, "w") as out:
        process = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
    SPAWNED.append(process)
    return process


def end_all(pids):
    for pid in pids:
        try:
            os.killpg(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


def pty_pair(state, name):
    """socat's two pty ends, as links in the state directory (the first for the server, the
    second for the client): a link goes away with socat, so a pty number that another program
    takes later is never opened through it."""
    log = os.path.join(state, name + ".socat.log")
    server_end = os.path.join(state, name + ".device")
    client_end = os.path.join(state, name + ".client")
    process = spawn(["socat", "-d", "-d", f"pty,raw,echo=0,link={server_end}",
                     f"pty,raw,echo=0,link={client_end}"], log)
    wait_for(log, "starting data transfer loop", process)
    return process, server_end, client_end


def start(args):
    try:
        start_peers(args)
    except BaseException:
        end_all([process.pid for process in SPAWNED])  # a setup that fails leaves nothing running
        raise


def start_peers(args):
    os.makedirs(args.state, exist_ok=True)
    values = os.path.join(args.source, "tests", "device", "device_values.csv")
    stations = ["--station", "1", "--station", "2", "--station", "3"]
    state = {"pids": []}
    if args.kind == "rtu":
        socat, server_end, client_end = pty_pair(args.state, "rtu")
        log = os.path.join(args.state, "rtu.serve.log")
        serve = spawn([args.rtuaddr, "serve", "--port", server_end, *stations, "--values", values, "--log"], log)
        wait_for(log, "serving", serve)
        state.update(pids=[serve.pid, socat.pid], port=client_end, log=log)
    elif args.kind == "tcp":
        port = free_port()
        log = os.path.join(args.state, "tcp.serve.log")
        serve = spawn([args.rtuaddr, "serve", "--tcp", str(port), *stations, "--values", values, "--log"], log)
        wait_for(log, "serving", serve)
        state.update(pids=[serve.pid], tcp=port, log=log)
    else:
        socat, server_end, client_end = pty_pair(args.state, "libmodbus")
        rtu_log = os.path.join(args.state, "libmodbus.rtu.log")
        rtu = spawn([args.server, "rtu", server_end, "1"], rtu_log)
        wait_for(rtu_log, "ready", rtu)
        port = free_port()
        tcp_log = os.path.join(args.state, "libmodbus.tcp.log")
        tcp = spawn([args.server, "tcp", str(port)], tcp_log)
        wait_for(tcp_log, "ready", tcp)
        state.update(pids=[rtu.pid, tcp.pid, socat.pid], port=client_end, tcp=port)
    with open(os.path.join(args.state, args.kind + ".json"), "w") as f:
        json.dump(state, f)


def stop(args):
    path = os.path.join(args.state, args.kind + ".json")
    if not os.path.exists(path):
        return
    with open(path) as f:
        state = json.load(f)
    end_all(state["pids"])
    os.remove(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("action", choices=["start", "stop"])
    parser.add_argument("kind", choices=["rtu", "tcp", "libmodbus"])
    parser.add_argument("--state", required=True)
    parser.add_argument("--rtuaddr")
    parser.add_argument("--server")
    parser.add_argument("--source")
    args = parser.parse_args()
    start(args) if args.action == "start" else stop(args)


if __name__ == "__main__":
    main()
