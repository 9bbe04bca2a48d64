#!/usr/bin/env python3
"""A stand-in for the companion editor: offers a service on the local
conversation wire and writes every transaction it gets to a log, one line
each ("connect SERVICE TOPIC", "execute TEXT", "request TEXT"). It is written
from the wire's description alone, as an editor plug-in would be.

usage: fake_editor.py SOCKET LOG [--import-delay-ms N]
"""
import os
import socket
import struct
import sys
import threading
import time


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def send(conn, kind, body=b""):
    conn.sendall(struct.pack(">I", len(body) + 1) + kind + body)


def main():
    path, log_path = sys.argv[1], sys.argv[2]
    delay = 0.0
    if "--import-delay-ms" in sys.argv:
        delay = int(sys.argv[sys.argv.index("--import-delay-ms") + 1]) / 1000.0
    if os.path.exists(path):
        os.unlink(path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(8)
    log = open(log_path, "a", buffering=1)
    lock = threading.Lock()

    def write(line):
        with lock:
            log.write(line + "\n")

    def serve(conn):
        with conn:
            try:
                converse(conn, write, delay)
            except OSError:
                pass

    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


def converse(conn, write, delay):
    while True:
        head = read_exact(conn, 4)
        if head is None:
            return
        (n,) = struct.unpack(">I", head)
        frame = read_exact(conn, n)
        if frame is None:
            return
        kind, body = frame[:1], frame[1:].decode("utf-8", "replace")
        if kind == b"C":
            service, _, topic = body.partition("\0")
            write("connect %s %s" % (service, topic))
            send(conn, b"A")
        elif kind == b"X":
            write("execute %s" % body)
            if body.startswith("[Import") and delay:
                time.sleep(delay)
            send(conn, b"A")
        elif kind == b"R":
            write("request %s" % body)
            send(conn, b"A", b"1")
        elif kind == b"D":
            return


if __name__ == "__main__":
    main()
