#!/usr/bin/env python3
"""A device that misbehaves on purpose, speaking raw Modbus bytes, for the client's tests.

  fake_device.py BEHAVIOUR (--pty PATH | --tcp PORT)

It prints "ready" once it listens, then answers each request as BEHAVIOUR says.  A read of
registers answers, when it answers rightly, register N (0-based) with the value 1000 + N, so that
every register's value tells which request it answers.

  good      every answer right and at once
  late      every answer 1.5 s after its request (one request after the other, as a slow device)
  late-once the first answer 1.5 s after its request, the others at once
  dribble   a read answer that announces 250 data bytes and sends a byte every 40 ms
  tid       over TCP, the right answer with a transaction id that is not the request's
  unit      over TCP, the right answer from a unit id that is not the request's
  echo      on an RTU line, the request itself (an adapter with echo on), then the right answer
  echo-only on an RTU line, the request itself and nothing more (an echoing adapter, no device)
  silent    nothing, ever (a device at another setting, or none)
  slow      every answer 1.0, 1.25 or 1.5 s after its request, in turn, each request waiting for
            the one before (a device far slower than the timeout)
  noise     three bytes of noise instead of each answer
With --station N only requests to station N are answered (a wrong station number is silence).
"""
import argparse
import os
import socket
import sys
import time
import tty

from device_support import crc


def rtu_request_length(frame):
    """The length of an RTU request once its first bytes are in: 0 while they do not tell."""
    if len(frame) < 2:
        return 0
    if frame[1] in (0x0F, 0x10):
        return 9 + frame[6] if len(frame) >= 7 else 0
    return 10 if frame[1] == 0x16 else 8


def answer_pdu(pdu):
    """The right answer to a request PDU: registers 1000 + N, coils off, a write repeated."""
    function = pdu[0]
    if function in (3, 4):
        start, quantity = int.from_bytes(pdu[1:3], "big"), int.from_bytes(pdu[3:5], "big")
        data = b"".join((1000 + start + i).to_bytes(2, "big") for i in range(quantity))
        return bytes([function, len(data)]) + data
    if function in (1, 2):
        quantity = int.from_bytes(pdu[3:5], "big")
        return bytes([function, (quantity + 7) // 8]) + bytes((quantity + 7) // 8)
    return pdu[:5] if function != 0x16 else pdu[:7]


def dribbled_pdu(pdu):
    return bytes([pdu[0], 250]) + bytes(range(250))


def send(write, data, gap=0.0):
    if not gap:
        write(data)
        return
    for i in range(len(data)):
        write(data[i:i + 1])
        time.sleep(gap)


NOISE = bytes([0x00, 0xFF, 0x7E])
SLOW_DELAYS = (1.0, 1.25, 1.5)


def serve_rtu(path, behaviour, only=None):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    print("ready", flush=True)
    frame = b""
    answered = 0
    while True:
        chunk = os.read(fd, 256)
        if not chunk:
            return
        frame += chunk
        length = rtu_request_length(frame)
        if not length or len(frame) < length:
            continue
        request, frame = frame[:length], frame[length:]
        station, pdu = request[0], request[1:-2]
        write = lambda data: os.write(fd, data)  # noqa: E731
        if behaviour in ("echo", "echo-only"):
            write(request)
        if behaviour in ("silent", "echo-only") or (only is not None and station != only):
            continue
        if behaviour == "late" or (behaviour == "late-once" and not answered):
            time.sleep(1.5)
        if behaviour == "slow":
            time.sleep(SLOW_DELAYS[answered % len(SLOW_DELAYS)])
        answered += 1
        if behaviour == "noise":
            write(NOISE)
            continue
        if behaviour == "dribble":
            answer = bytes([station]) + dribbled_pdu(pdu)
            send(write, answer + crc(answer), 0.04)
            continue
        answer = bytes([station]) + answer_pdu(pdu)
        write(answer + crc(answer))


def serve_tcp(port, behaviour):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(4)
    print("ready", flush=True)
    answered = 0
    while True:
        connection, _ = listener.accept()
        with connection:
            data = b""
            while True:
                chunk = connection.recv(260)
                if not chunk:
                    break
                data += chunk
                while len(data) >= 6 and len(data) >= 6 + int.from_bytes(data[4:6], "big"):
                    length = 6 + int.from_bytes(data[4:6], "big")
                    request, data = data[:length], data[length:]
                    transaction, unit, pdu = int.from_bytes(request[0:2], "big"), request[6], request[7:]
                    if behaviour == "late" or (behaviour == "late-once" and not answered):
                        time.sleep(1.5)
                    answered += 1
                    if behaviour == "tid":
                        transaction = (transaction + 0x1000) & 0xFFFF
                    if behaviour == "unit":
                        unit = (unit + 1) & 0xFF
                    answer = dribbled_pdu(pdu) if behaviour == "dribble" else answer_pdu(pdu)
                    header = transaction.to_bytes(2, "big") + bytes(2) + (len(answer) + 1).to_bytes(2, "big")
                    try:
                        send(connection.sendall, header + bytes([unit]) + answer, 0.04 if behaviour == "dribble" else 0)
                    except OSError:
                        break  # the client went away in the middle of a dribble


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("behaviour", choices=["good", "late", "late-once", "dribble", "tid", "unit", "echo", "echo-only",
                                              "silent", "slow", "noise"])
    parser.add_argument("--station", type=int, help="the one station answered (RTU)")
    parser.add_argument("--pty")
    parser.add_argument("--tcp", type=int)
    args = parser.parse_args()
    if args.pty:
        serve_rtu(args.pty, args.behaviour, args.station)
    elif args.tcp:
        serve_tcp(args.tcp, args.behaviour)
    else:
        sys.exit("fake_device.py: give --pty PATH or --tcp PORT")


if __name__ == "__main__":
    main()
