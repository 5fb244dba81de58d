"""A local SMTP server for the mail tests: takes every message, writes it to the folder given
as the first argument (NNNN.eml, with NNNN.env holding the envelope and the login), prints its
port on the first line and runs until its standard input closes.

  smtp_sink.py FOLDER [USER:PASSWORD|-] [HOST]
      with a login, AUTH is required and checked, and every attempt is noted in FOLDER/auth.log;
      HOST is the address to listen on (127.0.0.1 by default). STARTTLS is never offered.
"""
import asyncio
import warnings
import os
import sys

from aiosmtpd.smtp import SMTP, AuthResult

# AUTH without TLS is what the tests want on 127.0.0.1.
warnings.simplefilter("ignore")


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "%04d" % self.count)
        login = getattr(session, "quiza_login", b"")
        with open(base + ".env.tmp", "w", encoding="utf-8") as f:
            f.write("from=%s\n" % envelope.mail_from)
            for rcpt in envelope.rcpt_tos:
                f.write("rcpt=%s\n" % rcpt)
            f.write("login=%s\n" % (login.decode() if isinstance(login, bytes) else (login or "")))
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        os.rename(base + ".env.tmp", base + ".env")
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 OK"


def make_authenticator(folder, user, password):
    def check(server, session, envelope, mechanism, auth_data):
        with open(os.path.join(folder, "auth.log"), "a", encoding="utf-8") as f:
            f.write("%s\n" % auth_data.login.decode())
        ok = (auth_data.login.decode() == user and auth_data.password.decode() == password)
        if ok:
            session.quiza_login = auth_data.login
        # Not "handled": the server then answers a refusal with 535 itself.
        return AuthResult(success=ok, handled=False)
    return check


async def main():
    folder = sys.argv[1]
    handler = Sink(folder)
    kwargs = {"decode_data": False}
    if len(sys.argv) > 2 and sys.argv[2] != "-":
        user, password = sys.argv[2].split(":", 1)
        kwargs.update(authenticator=make_authenticator(folder, user, password),
                      auth_required=True, auth_require_tls=False)
    host = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1"
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(handler, **kwargs), host, 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


asyncio.run(main())
