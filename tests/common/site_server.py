#!/usr/bin/env python3
"""Serves a folder over HTTP on 127.0.0.1, as a real web server serves a site.

Usage: site_server.py FOLDER [--tls CERT KEY]

Prints "PORT <n>" once it listens and serves until its standard input
closes. Files are served as http.server serves them (a folder without its
trailing "/" is redirected to it, a folder answers with its index.html, a
missing file is 404). Two companion files change how a path answers:

  NAME.redirect   the path NAME answers 302 with the file's text as Location
  NAME.hold       the path NAME answers only once /release has been asked
                  for (or after a minute), so a test can act while a fetch
                  is under way
"""
import functools
import http.server
import os
import ssl
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass

    def do_GET(self):
        if self.path == "/release":
            self.server.released.set()
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        local = self.translate_path(self.path)
        if os.path.isfile(local + ".redirect"):
            with open(local + ".redirect", encoding="utf-8") as f:
                target = f.read().strip()
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if os.path.isfile(local + ".hold"):
            self.server.released.wait(60)
        super().do_GET()


def main():
    folder = sys.argv[1]
    handler = functools.partial(Handler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    server.released = threading.Event()
    if len(sys.argv) >= 5 and sys.argv[2] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT", server.server_address[1], flush=True)

    def stop_when_stdin_closes():
        sys.stdin.read()
        server.released.set()
        server.shutdown()

    threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
