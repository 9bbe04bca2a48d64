#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 (or ::1) for the connection tests.

Prints "PORT <n>" once it listens and serves until its standard input
closes. Each path answers one way, written byte by byte as a real server
might (so header case, line ends and early closes are exactly as given):

  /ok             200, a five-byte body with length, type and date
  /upper          200 with upper-case header names
  /nolength       200 without Content-Length; the body ends at close
  /echo...        200; the body is the request exactly as received
  /chain/N        302 to /chain/N-1 (absolute); /chain/0 answers 200
  /relative       301 to "/ok" (a relative Location)
  /nolocation     302 without a Location
  /missing        404 Not Found
  /bad            400 Bad Request
  /cut            a status line and one header, then the connection closes
  /slow           waits three seconds before answering 200
  /garbage        a reply without a status line
  /busy/N...      429 with "Retry-After: N" the first time this path is
                  asked for, 200 after
  /unavailable    503 with "Retry-After: 1", every time
  /delay...       200 after a tenth of a second
  /big            200 announcing 50 MB, sent until the client leaves
  /drip...        a 200 reply whose status line and headers come one byte
                  a second (a minute's worth at most), never ending them
  /silent...      reads the request and never answers (until the client
                  leaves, or a minute has passed)
  /loop/a, /loop/b  302 to each other (a redirect loop)
  /stats          the counts below, one "name value" per line:
                  max_active (most requests in progress at once),
                  slow_hits (requests for /slow...), big_sent (bytes of
                  /big that went out)

A request line whose target is a whole URL ("GET http://...") is a proxy
request: it is answered 200 with the request as the body. "CONNECT
host:port" opens a tunnel to that address, as a forwarding proxy does.

With "--tls CERT KEY" the server speaks TLS with that certificate; with
"--ipv6" it listens on ::1 instead of 127.0.0.1.
"""
import select
import socket
import socketserver
import ssl
import sys
import threading
import time


def reply(status, headers, body=b""):
    lines = ["HTTP/1.0 " + status] + headers
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + body


def tunnel(client, target):
    host, port = target.rsplit(":", 1)
    upstream = socket.create_connection((host, int(port)), timeout=10)
    client.sendall(b"HTTP/1.0 200 Connection established\r\n\r\n")
    peers = {client: upstream, upstream: client}
    while True:
        ready, _, _ = select.select(list(peers), [], [], 10)
        if not ready:
            break
        for s in ready:
            chunk = s.recv(65536)
            if not chunk:
                upstream.close()
                return
            peers[s].sendall(chunk)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        with self.server.lock:
            self.server.active += 1
            self.server.max_active = max(self.server.max_active, self.server.active)
        try:
            self.answer()
        finally:
            with self.server.lock:
                self.server.active -= 1

    def answer(self):
        data = b""
        if self.server.tls:
            try:
                self.request = self.server.tls.wrap_socket(self.request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        self.request.settimeout(10)
        try:
            while b"\r\n\r\n" not in data:
                chunk = self.request.recv(4096)
                if not chunk:
                    return
                data += chunk
        except socket.timeout:
            return
        request_line = data.split(b"\r\n", 1)[0].decode("latin-1")
        parts = request_line.split(" ")
        target = parts[1] if len(parts) > 1 else ""
        port = self.server.server_address[1]
        if parts[0] == "CONNECT":
            tunnel(self.request, target)
            return
        if target.startswith("http://"):
            out = reply("200 OK", ["Content-Length: %d" % len(data)], data)
        elif target == "/ok":
            out = reply("200 OK", ["Content-Length: 5", "Content-Type: text/html; charset=utf-8",
                                   "Last-Modified: Tue, 15 Nov 1994 08:12:31 GMT"], b"hello")
        elif target == "/upper":
            out = reply("200 OK", ["CONTENT-LENGTH: 3", "CONTENT-TYPE: text/plain"], b"abcdef")
        elif target == "/nolength":
            out = reply("200 OK", ["Content-Type: text/html"], b"x" * 70000)
        elif target.startswith("/echo"):
            out = reply("200 OK", ["Content-Length: %d" % len(data)], data)
        elif target.startswith("/chain/"):
            n = int(target[len("/chain/"):])
            if n == 0:
                out = reply("200 OK", ["Content-Length: 4"], b"done")
            else:
                out = reply("302 Found", ["Location: http://127.0.0.1:%d/chain/%d" % (port, n - 1)])
        elif target == "/relative":
            out = reply("301 Moved Permanently", ["Location: /ok"])
        elif target == "/nolocation":
            out = reply("302 Found", ["Content-Length: 0"])
        elif target == "/missing":
            out = reply("404 Not Found", ["Content-Length: 0"])
        elif target == "/bad":
            out = reply("400 Bad Request", ["Content-Length: 0"])
        elif target == "/cut":
            out = b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n"
        elif target.startswith("/slow"):
            with self.server.lock:
                self.server.slow_hits += 1
            time.sleep(3)
            out = reply("200 OK", ["Content-Length: 0"])
        elif target == "/garbage":
            out = b"SSH-2.0-Nonsense\r\n\r\n"
        elif target.startswith("/busy/"):
            with self.server.lock:
                first = target not in self.server.seen
                self.server.seen.add(target)
            if first:
                seconds = target[len("/busy/"):].split("?")[0].split("/")[0]
                out = reply("429 Too Many Requests", ["Retry-After: " + seconds, "Content-Length: 0"])
            else:
                out = reply("200 OK", ["Content-Length: 0"])
        elif target == "/unavailable":
            out = reply("503 Service Unavailable", ["Retry-After: 1", "Content-Length: 0"])
        elif target.startswith("/delay"):
            time.sleep(0.1)
            out = reply("200 OK", ["Content-Length: 2"], b"ok")
        elif target == "/big":
            self.send_big()
            return
        elif target.startswith("/drip"):
            self.drip()
            return
        elif target.startswith("/silent"):
            self.wait_for_client_to_leave()
            return
        elif target == "/loop/a":
            out = reply("302 Found", ["Location: /loop/b"])
        elif target == "/loop/b":
            out = reply("302 Found", ["Location: /loop/a"])
        elif target == "/stats":
            with self.server.lock:
                body = "max_active %d\nslow_hits %d\nbig_sent %d\n" % (
                    self.server.max_active, self.server.slow_hits, self.server.big_sent)
            out = reply("200 OK", ["Content-Length: %d" % len(body)], body.encode())
        else:
            out = reply("404 Not Found", ["Content-Length: 0"])
        try:
            self.request.sendall(out)
        except OSError:
            pass


    def drip(self):
        head = reply("200 OK", ["X-Padding: " + "." * 100])
        try:
            for i in range(min(60, len(head) - 4)):
                self.request.sendall(head[i:i + 1])
                time.sleep(1)
        except OSError:
            pass

    def wait_for_client_to_leave(self):
        self.request.settimeout(60)
        try:
            while self.request.recv(4096):
                pass
        except OSError:
            pass

    def send_big(self):
        size = 50 * 1024 * 1024
        try:
            self.request.sendall(reply("200 OK", ["Content-Length: %d" % size]))
            chunk = b"x" * 65536
            for _ in range(size // len(chunk)):
                self.request.sendall(chunk)
                with self.server.lock:
                    self.server.big_sent += len(chunk)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class Server6(Server):
    address_family = socket.AF_INET6


def main():
    args = sys.argv[1:]
    ipv6 = "--ipv6" in args
    if ipv6:
        args.remove("--ipv6")
    server = Server6(("::1", 0), Handler) if ipv6 else Server(("127.0.0.1", 0), Handler)
    server.tls = None
    server.lock = threading.Lock()
    server.active = server.max_active = server.slow_hits = server.big_sent = 0
    server.seen = set()
    if len(args) == 3 and args[0] == "--tls":
        server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.tls.load_cert_chain(args[1], args[2])
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
