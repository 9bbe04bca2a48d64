#!/usr/bin/env python3
"""An FTP server for the publish tests, on 127.0.0.1 and a free port: one
user with a password and a home folder. Prints "PORT <n>" once it listens
and stops when its standard input closes.

usage: ftp_server.py HOME USER PASSWORD [--max-files N] [--max-logins N] [--max-sockets N]
                     [--cut-after-bytes N] [--tls FOLDER]
  --max-files N  closes every connection after N files have arrived (a
                 server that goes away in the middle of a run)
  --max-logins N at most N connections at once from one address; one more
                 is refused with "421 Too many connections" and closed, as
                 shared hosts do
  --max-sockets N  at most N sockets open at once (the listening one,
                 logins, passive listeners and data connections together); a
                 login past it is closed at once, its "421" most often unsent
  --cut-after-bytes N  goes away in the middle of the first upload that
                 passes N bytes, leaving what had arrived of it on disk
  --tls FOLDER   explicit TLS on the control and the data connections, both
                 required; a test CA (FOLDER/ca.pem, for the client to trust)
                 and a certificate for 127.0.0.1 signed by it are made first
"""
import datetime
import ipaddress
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def make_certificates(folder):
    """A CA and a server certificate for 127.0.0.1 signed by it; returns the
    file holding the server's certificate and key."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID

    now = datetime.datetime.now(datetime.timezone.utc)

    def name(text):
        return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])

    def build(subject, issuer, public_key, signing_key, extensions):
        b = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer)
             .public_key(public_key).serial_number(x509.random_serial_number())
             .not_valid_before(now - datetime.timedelta(minutes=5))
             .not_valid_after(now + datetime.timedelta(days=1)))
        for ext, critical in extensions:
            b = b.add_extension(ext, critical=critical)
        return b.sign(signing_key, hashes.SHA256())

    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = build(name("Publish test CA"), name("Publish test CA"), ca_key.public_key(), ca_key,
               [(x509.BasicConstraints(ca=True, path_length=None), True)])
    key = ec.generate_private_key(ec.SECP256R1())
    cert = build(name("127.0.0.1"), ca.subject, key.public_key(), ca_key,
                 [(x509.BasicConstraints(ca=False, path_length=None), True),
                  (x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1")),
                                                x509.DNSName("localhost")]), False)])
    pem = serialization.Encoding.PEM
    with open(os.path.join(folder, "ca.pem"), "wb") as f:
        f.write(ca.public_bytes(pem))
    server = os.path.join(folder, "server.pem")
    with open(server, "wb") as f:
        f.write(cert.public_bytes(pem))
        f.write(key.private_bytes(pem, serialization.PrivateFormat.PKCS8, serialization.NoEncryption()))
    return server


def tls_handler_base(certfile):
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

    class DataHandler(TLS_DTPHandler):
        # The data connection's handshake may come before the transfer
        # command (curl does so); pyftpdlib would take the socket being
        # readable then for a closed connection and drop it.
        def readable(self):
            if not self.receive and not self._initialized:
                return self._ssl_accepting or self._ssl_want_read
            return super().readable()

    TLS_FTPHandler.certfile = certfile
    TLS_FTPHandler.tls_control_required = True
    TLS_FTPHandler.tls_data_required = True
    TLS_FTPHandler.dtp_handler = DataHandler
    return TLS_FTPHandler


def main():
    home, user, password = sys.argv[1], sys.argv[2], sys.argv[3]
    logging.basicConfig(level=logging.WARNING)
    limit = None
    if "--max-files" in sys.argv:
        limit = int(sys.argv[sys.argv.index("--max-files") + 1])
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, home, perm="elradfmwMT")
    received = {"count": 0}
    base = FTPHandler
    if "--tls" in sys.argv:
        base = tls_handler_base(make_certificates(sys.argv[sys.argv.index("--tls") + 1]))

    class Handler(base):
        def on_file_received(self, path):
            received["count"] += 1
            if limit is not None and received["count"] >= limit:
                # The server goes away: every connection ends, no more logins.
                server.close_all()
                os._exit(0)

    if "--cut-after-bytes" in sys.argv:
        cut = int(sys.argv[sys.argv.index("--cut-after-bytes") + 1])

        class CuttingDataHandler(base.dtp_handler):
            # The event, not handle_read: the handler's event is bound to
            # its own reading (and TLS wraps it).
            def handle_read_event(self):
                super().handle_read_event()
                if self.receive and self.tot_bytes_received >= cut:
                    self.file_obj.flush()
                    os._exit(0)

        Handler.dtp_handler = CuttingDataHandler
    Handler.authorizer = authorizer
    Handler.passive_ports = range(50000, 60000)
    server = FTPServer(("127.0.0.1", 0), Handler)
    if "--max-logins" in sys.argv:
        server.max_cons_per_ip = int(sys.argv[sys.argv.index("--max-logins") + 1])
    if "--max-sockets" in sys.argv:
        server.max_cons = int(sys.argv[sys.argv.index("--max-sockets") + 1])
    print("PORT %d" % server.address[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
