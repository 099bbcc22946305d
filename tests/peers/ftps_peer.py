#!/usr/bin/env python3
"""A local FTP server over explicit TLS (RFC 4217) for the upload tests.

Started per test on 127.0.0.1 at a free port; it prints "PORT <n>" and serves
until it is killed. Then, one line per event on standard output:

  CMD <VERB>             a command arrived (the verb only, never its argument)
  STORED <name> <size>   a store completed (the file is in --root)

Serving:
  --root DIR             the user's home folder (read, write, make folders)
  --user NAME --password TEXT
  --cert FILE --key FILE the server certificate (PEM); TLS is required on the
                         control and the data connection
  --plain                no TLS at all: AUTH is unknown, as on a server that
                         never offers it
  --stall-after BYTES    a store stops being read after this many bytes; the
                         connection stays open and silent
  --hold-final-reply S   a store is read whole, and its final "226" answer
                         comes S seconds later

Making a certificate (self-signed, RSA 2048, valid for two days):
  make-cert --name NAME --cert FILE --key FILE
                         NAME goes into the common name and the subject's
                         alternative names (as an IP address when it is one)

Runs on Debian's python3-pyftpdlib (1.5.7) with python3-openssl.
"""

import argparse
import datetime
import ipaddress
import logging
import os
import sys


def make_cert(name, cert_path, key_path):
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import rsa
    from cryptography.x509.oid import NameOID

    key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, name)])
    try:
        alt = x509.IPAddress(ipaddress.ip_address(name))
    except ValueError:
        alt = x509.DNSName(name)
    now = datetime.datetime.now(datetime.timezone.utc)
    cert = (
        x509.CertificateBuilder()
        .subject_name(subject)
        .issuer_name(subject)
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(now - datetime.timedelta(minutes=5))
        .not_valid_after(now + datetime.timedelta(days=2))
        .add_extension(x509.SubjectAlternativeName([alt]), critical=False)
        .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
        .sign(key, hashes.SHA256())
    )
    with open(key_path, "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                                  serialization.NoEncryption()))
    with open(cert_path, "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
    return 0


def say(line):
    print(line, flush=True)


def serve(args):
    try:
        from pyftpdlib.authorizers import DummyAuthorizer
        from pyftpdlib.handlers import DTPHandler, FTPHandler
        from pyftpdlib.servers import FTPServer
        if not args.plain:
            from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler
    except ImportError as err:
        # The tests start it knowing this line: they fail at once, naming the set-up.
        say(f"MISSING python3-pyftpdlib and python3-openssl ({err})")
        return 3

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    def stalling(base):
        class Stalling(base):
            """Stops reading a store after --stall-after bytes."""

            def readable(self):
                if args.stall_after >= 0 and self.receive and self.tot_bytes_received >= args.stall_after:
                    # Out of the loop, socket kept open: the client's sends back up.
                    self.del_channel()
                    return False
                return super().readable()

        return Stalling

    if args.plain:
        class Dtp(stalling(DTPHandler)):
            pass

        class Handler(FTPHandler):
            pass
    else:
        class Dtp(stalling(TLS_DTPHandler)):
            def readable(self):
                # pyftpdlib closes a data connection that is readable before
                # its transfer command came. A client that starts TLS on the
                # data connection right after EPSV/PASV (curl does) sends its
                # hello then, so the handshake must be served first; after it
                # the connection waits quietly for the STOR.
                if self._ssl_requested and not self.receive and not self._initialized:
                    return self._ssl_accepting or self._ssl_want_read
                return super().readable()

        class Handler(TLS_FTPHandler):
            tls_control_required = True
            tls_data_required = True

        Handler.certfile = args.cert
        Handler.keyfile = args.key

    Handler.dtp_handler = Dtp
    Handler.authorizer = authorizer
    Handler.banner = "ready"
    Handler.timeout = 600
    Dtp.timeout = 600

    def pre_process_command(self, line, cmd, arg, _base=Handler.pre_process_command):
        say(f"CMD {cmd}")
        return _base(self, line, cmd, arg)

    def on_file_received(self, file):
        say(f"STORED {os.path.basename(file)} {os.path.getsize(file)}")

    def respond(self, resp, logfun=logging.debug, _base=Handler.respond):
        if args.hold_final_reply > 0 and resp.startswith("226 Transfer"):
            def later():
                try:
                    _base(self, resp, logfun)
                except Exception:
                    pass  # the client has gone meanwhile
            self.ioloop.call_later(args.hold_final_reply, later)
            return
        _base(self, resp, logfun)

    Handler.pre_process_command = pre_process_command
    Handler.on_file_received = on_file_received
    Handler.respond = respond

    # pyftpdlib's own log only for what goes wrong.
    logging.basicConfig(level=logging.WARNING, format="ftps_peer: %(message)s")
    server = FTPServer(("127.0.0.1", args.port), Handler)
    say(f"PORT {server.socket.getsockname()[1]}")
    server.serve_forever()
    return 0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "make-cert":
        parser = argparse.ArgumentParser(prog="ftps_peer.py make-cert")
        parser.add_argument("--name", required=True)
        parser.add_argument("--cert", required=True)
        parser.add_argument("--key", required=True)
        args = parser.parse_args(sys.argv[2:])
        return make_cert(args.name, args.cert, args.key)
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("--stall-after", type=int, default=-1)
    parser.add_argument("--hold-final-reply", type=float, default=0)
    parser.add_argument("--port", type=int, default=0, help="0: a free port")
    args = parser.parse_args()
    if not args.plain and not (args.cert and args.key):
        parser.error("--cert and --key are needed unless --plain")
    return serve(args)


if __name__ == "__main__":
    sys.exit(main())
