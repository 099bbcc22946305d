#!/usr/bin/env python3
"""A stand-in for a running copy's local server, for the one-copy tests.

It listens on the Unix socket --socket (a leftover there is removed first),
prints "READY" and serves until it is killed. Each connection is read until
its second newline, three seconds or its end; the server answers "ok\\n".
One line per connection on standard output:

  GOT <hex>    the bytes that came, in hex
  NOTHING      the connection ended with nothing sent

  --uid N      the socket is bound as the starting user, then the server runs
               as user N (group N too) before it listens, so a client reads
               user N in the socket's credentials (SO_PEERCRED); needs root
"""

import argparse
import os
import socket
import sys


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--socket", required=True)
    parser.add_argument("--uid", type=int)
    args = parser.parse_args()

    try:
        os.unlink(args.socket)
    except FileNotFoundError:
        pass
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(args.socket)
    if args.uid is not None:
        os.setgroups([])
        os.setgid(args.uid)
        os.setuid(args.uid)
    server.listen(4)
    print("READY", flush=True)

    while True:
        connection, _ = server.accept()
        connection.settimeout(3)
        data = b""
        try:
            while data.count(b"\n") < 2:
                chunk = connection.recv(8192)
                if not chunk:
                    break
                data += chunk
        except OSError:
            pass
        print("GOT " + data.hex() if data else "NOTHING", flush=True)
        try:
            connection.sendall(b"ok\n")
        except OSError:
            pass
        connection.close()


if __name__ == "__main__":
    sys.exit(main())
