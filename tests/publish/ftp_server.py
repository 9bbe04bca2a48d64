#!/usr/bin/env python3
"""An FTP server for the publish tests, on 127.0.0.1 and a free port: one
user with a password and a home folder. Prints "PORT <n>" once it listens
and stops when its standard input closes.

usage: ftp_server.py HOME USER PASSWORD [--max-files N]
  --max-files N  closes every connection after N files have arrived (a
                 server that goes away in the middle of a run)
"""
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    home, user, password = sys.argv[1], sys.argv[2], sys.argv[3]
    logging.basicConfig(level=logging.WARNING)
    limit = None
    if "--max-files" in sys.argv:
        limit = int(sys.argv[sys.argv.index("--max-files") + 1])
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, home, perm="elradfmwMT")
    received = {"count": 0}

    class Handler(FTPHandler):
        def on_file_received(self, path):
            received["count"] += 1
            if limit is not None and received["count"] >= limit:
                # The server goes away: every connection ends, no more logins.
                server.close_all()
                os._exit(0)

    Handler.authorizer = authorizer
    Handler.passive_ports = range(50000, 60000)
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.address[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
