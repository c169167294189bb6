#!/usr/bin/python3
"""FTP servers for the file copy tests: one per address, each serving its own
directory to one login. Prints "ready" once every server listens; exits when its
standard input closes (the test process's lifeline)."""
import argparse
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--serve", action="append", required=True,
                        help="ADDRESS=DIRECTORY, one per server")
    parser.add_argument("--port", type=int, default=21)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--send-limit", type=int, default=0,
                        help="bytes per second a download may take (0: no limit)")
    args = parser.parse_args()

    servers = []
    for spec in args.serve:
        address, directory = spec.split("=", 1)
        authorizer = DummyAuthorizer()
        authorizer.add_user(args.user, args.password, directory, perm="elradfmwMT")
        handler = type("Handler_" + address.replace(".", "_"), (FTPHandler,), {})
        handler.authorizer = authorizer
        handler.banner = "test server " + address
        if args.send_limit > 0:
            dtp = type("Dtp_" + address.replace(".", "_"), (ThrottledDTPHandler,), {})
            dtp.write_limit = args.send_limit
            handler.dtp_handler = dtp
        servers.append(FTPServer((address, args.port), handler))

    def lifeline():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=lifeline, daemon=True).start()
    print("ready", flush=True)
    servers[0].serve_forever()


if __name__ == "__main__":
    main()
