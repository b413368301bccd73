#!/usr/bin/python3
"""A real SMTP server (aiosmtpd) on 127.0.0.1 for the delivery tests. Prints its port once it
accepts connections, writes every message it receives to DIR/<n>.eml (the envelope in
DIR/<n>.json), and stops when standard input closes. It refuses every recipient whose local part
is "nobody", as a real server refuses an unknown user.

Options after DIR: --starttls CERT KEY (STARTTLS required before anything else), --implicit-tls
CERT KEY (TLS from the first byte), --auth USER PASSWORD (AUTH required, only inside TLS), --port N
(that port rather than a free one: a server that comes up where one was down), --unlimited (no
limit on a message's size; aiosmtpd's own is 32 MiB)."""
import json
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


class Saver:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("nobody@"):
            return "550 5.1.1 No such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml", "wb") as out:
            out.write(envelope.original_content)
        with open(base + ".json", "w") as out:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                       "helo": session.host_name}, out)
        return "250 OK"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def server_context(cert, key):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


def options(arguments):
    settings = {"port": None}
    while arguments:
        name = arguments.pop(0)
        if name == "--port":
            settings["port"] = int(arguments.pop(0))
        elif name == "--unlimited":
            settings["data_size_limit"] = None
        elif name == "--starttls":
            settings.update(tls_context=server_context(arguments.pop(0), arguments.pop(0)),
                            require_starttls=True)
        elif name == "--implicit-tls":
            settings.update(ssl_context=server_context(arguments.pop(0), arguments.pop(0)))
        elif name == "--auth":
            user, password = arguments.pop(0).encode(), arguments.pop(0).encode()

            def check(server, session, envelope, mechanism, data):
                # handled=False: the server itself answers a refusal with its 535.
                return AuthResult(success=data.login == user and data.password == password, handled=False)

            settings.update(authenticator=check, auth_require_tls=True, auth_required=True)
        else:
            sys.exit("unknown option " + name)
    if "ssl_context" in settings and "authenticator" in settings:
        # aiosmtpd counts only STARTTLS as TLS; with implicit TLS every byte is protected anyway.
        settings["auth_require_tls"] = False
    return settings


if __name__ == "__main__":
    settings = options(sys.argv[2:])
    port = settings.pop("port") or free_port()
    controller = Controller(Saver(sys.argv[1]), hostname="127.0.0.1", port=port, **settings)
    controller.start()
    print(controller.port, flush=True)
    sys.stdin.read()
    controller.stop()
