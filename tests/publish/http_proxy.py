#!/usr/bin/env python3
"""An HTTP proxy for the publish tests: Debian's tinyproxy on 127.0.0.1 and
a free port, logging every CONNECT to LOG. Prints "PORT <n>" once it
listens and stops when its standard input closes.

usage: http_proxy.py FOLDER LOG
"""
import os
import signal
import socket
import subprocess
import sys
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    folder, log = sys.argv[1], sys.argv[2]
    port = free_port()
    config = os.path.join(folder, "tinyproxy.conf")
    with open(config, "w") as f:
        f.write("Port %d\nListen 127.0.0.1\nTimeout 60\nMaxClients 50\n"
                "LogLevel Connect\nLogFile \"%s\"\n" % (port, log))
    proxy = subprocess.Popen(["tinyproxy", "-d", "-c", config],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            if proxy.poll() is not None:
                sys.exit("tinyproxy did not start")
            time.sleep(0.02)
    print("PORT %d" % port, flush=True)
    sys.stdin.read()
    proxy.send_signal(signal.SIGTERM)
    proxy.wait()


if __name__ == "__main__":
    main()
