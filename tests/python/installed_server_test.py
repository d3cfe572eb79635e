"""The Python client against the installed server, as CI runs it (ctest).

Installs the built server into a temporary folder, writes its first settings with scripts/run
(the file engine, and the PostgreSQL engine too when PGHOST and the other PG variables are set),
and runs the client over TCP and HTTP, first plain and then with TLS on both ports from a
throwaway self-signed certificate. The client makes a database, logs in, opens a provider with a
:P1 parameter, applies an insert, reads it back and finds the password token in the users'
packet. The worked login example of docs/wire.md is encoded again and sent as it is. A
certificate that cannot be read must end the server's start with its reason.

    installed_server_test.py --build BUILD_DIR --source SOURCE_DIR
"""

import argparse
import datetime
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import varnhold_client as wire  # noqa: E402

ADMIN, ADMIN_PASSWORD, MASTER_PASSWORD = "Admin", "123", "735"
PASSWORD_TOKEN = "OHDFEHPGCHFGEGAFBGDHDHHHPGCHEGOH"  # docs/wire.md, "Passwords in packets"
TLS_KEYS = ("TcpTlsCertificate", "TcpTlsKey", "HttpTlsCertificate", "HttpTlsKey")


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def free_ports():
    sockets = [socket.socket() for _ in range(2)]
    for s in sockets:
        s.bind(("127.0.0.1", 0))
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


def run(command, **kwargs):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)
    check(done.returncode == 0, "%s failed:\n%s" % (" ".join(command), done.stdout))
    return done.stdout


def set_port_keys(ini, values):
    """Sets (or, with None, removes) keys of [Port] in the settings file."""
    with open(ini, encoding="utf-8") as f:
        lines = f.read().splitlines()
    lines = [line for line in lines if line.split("=", 1)[0].strip() not in values]
    at = lines.index("[Port]") + 1
    lines[at:at] = ["%s=%s" % (k, v) for k, v in values.items() if v is not None]
    with open(ini, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def login_example(source):
    """The labelled lines of the worked login example in docs/wire.md."""
    with open(os.path.join(source, "docs", "wire.md"), encoding="utf-8") as f:
        text = f.read()
    block = re.search(r"```login-example\n(.*?)```", text, re.S)
    check(block is not None, "docs/wire.md has its login example")
    return [tuple(piece.strip() for piece in line.split(":", 1)) for line in block.group(1).splitlines() if ":" in line]


def check_login_example(example):
    check(len(example) == 6, "the login example has six lines")
    for at in (0, 3):
        check(wire.url_encode(example[at][1]) == example[at + 1][1], "URL encoding of " + example[at][0])
        check(wire.letter_pairs(example[at + 1][1]) == example[at + 2][1], "letter pairs of " + example[at][0])
    name, site, database, mode, kind = example[0][1].split("|")
    password, site_password = example[3][1].split("|")
    check(wire.user_text(name, site, database, mode, kind) == example[2][1], "the user text of the example")
    check(wire.password_text(password, site_password) == example[5][1], "the password text of the example")
    return example[2][1], example[5][1]


class Server:
    def __init__(self, build, source, root, engine):
        self.engine = engine
        self.prefix = os.path.join(root, engine)
        self.folder = os.path.join(self.prefix, "VarnholdSvr")
        self.runtime = tempfile.mkdtemp(dir=root)
        run(["cmake", "--install", build, "--prefix", self.prefix])
        self.tcp, self.http = free_ports()
        command = ["bash", os.path.join(source, "scripts", "run"), "--prefix", self.prefix, "--no-build",
                   "--no-start", "--tcp", str(self.tcp), "--http", str(self.http)]
        if engine == "postgres":
            command += ["--engine", "postgres", "--pg-host", os.environ["PGHOST"], "--pg-port",
                        os.environ.get("PGPORT", "5432"), "--pg-user", os.environ["PGUSER"]]
        run(command, stdin=subprocess.DEVNULL)
        self.ini = os.path.join(self.folder, "VarnholdSvr.ini")
        self.process = None

    def start(self):
        started = "Server started: TCP port %d, HTTP port %d" % (self.tcp, self.http)
        starts_before = self.daily_log().count(started)
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=self.runtime)
        self.output = open(os.path.join(self.prefix, "server-output.txt"), "w+")
        self.process = subprocess.Popen([os.path.join(self.folder, "VarnholdSvr")], cwd=self.prefix, env=env,
                                        stdout=self.output, stderr=subprocess.STDOUT)
        deadline = time.time() + 60
        while time.time() < deadline and self.process.poll() is None:
            if self.daily_log().count(started) > starts_before:
                return
            time.sleep(0.1)
        raise AssertionError("the server did not start:\n" + self.read_output())

    def daily_log(self):
        name = os.path.join(self.folder, "VarnholdSvr%s.log" % datetime.date.today().strftime("%Y%m%d"))
        try:
            with open(name, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def read_output(self):
        self.output.seek(0)
        return self.output.read()

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        check(self.process.wait(60) == 0, "the server ends cleanly on SIGTERM:\n" + self.read_output())
        self.output.close()

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def session(server, transport, tls, cafile, database, kind, new):
    """One client session: the login texts, the first calls, Login_User, then the provider."""
    port = server.tcp if transport == "tcp" else server.http
    client = wire.Connection(transport, "127.0.0.1", port, tls=tls, cafile=cafile)
    try:
        if new:
            client.login(wire.user_text(wire.CLIENT_MARKER, "Head office", database, "New", kind, MASTER_PASSWORD),
                         wire.password_text(wire.CLIENT_KEY))
        else:
            client.login(wire.user_text(ADMIN, "Head office", database, "Exist", kind), wire.password_text(ADMIN_PASSWORD))
        first_calls(client, database, kind)
        provider_round_trip(client, "%s %s" % (transport, "TLS" if tls else "plain"))
    finally:
        client.close()


def first_calls(client, database, kind):
    client.call("TUserSecurity.SetDbName", wire.free_text(database))
    client.call("TMethodAdmin.setDbName", wire.free_text(database))
    client.call("TMethodAdmin.DoUpgrade")
    check(client.value("TMethodAdmin.GetVersion") == "1.0.13", "the server's version")
    try:
        client.call("TMethodAdmin.DCount", wire.letter_pairs("secUsers"), "")
        raise AssertionError("a data call before Login_User is refused")
    except wire.WireError as refusal:
        check(refusal.code == -32003, "the login gate's code: %s" % refusal.code)
    check(client.value("TUserSecurity.Login_User", wire.free_text(ADMIN), wire.free_text(ADMIN_PASSWORD)) is True,
          "Login_User as the first administrator")
    check(client.call("TMethodAdmin.GetConnectionType", None) == [True, kind == "Access"], "the engine of the database")


def provider_round_trip(client, label):
    # A table of the schema: client SQL may read and write rows, not make tables.
    check(client.value("TMethodAdmin.SetProviderSQLEncr", wire.letter_pairs("PyAreas"),
                       wire.free_text("Select Area_id, Name_a From Areas Where Area_id > :P1"), "") is True,
          "the provider is made")
    check(client.value("TMethodAdmin.SetProviderParams", "PyAreas", "0") is True, "the provider's :P1 is filled")
    packet = client.value("TMethodAdmin.AS_GetRecords", "PyAreas")
    names = [field["name"] for field in packet["fields"]]
    check([n.lower() for n in names] == ["area_id", "name_a"], "the provider's fields: %s" % names)
    new_id = max([row[0] for row in packet["rows"]] + [0]) + 1
    text = "ملاحظة %s" % label
    delta = {"fields": packet["fields"], "rows": [{"id": 1, "kind": "insert", "new": {names[0]: new_id, names[1]: text}}]}
    applied = client.value("TMethodAdmin.AS_ApplyUpdates", "PyAreas", delta, -1)
    check(applied["errorCount"] == 0, "the insert is applied: %s" % applied)
    check(client.value("TMethodAdmin.SetProviderParams", "PyAreas", str(new_id - 1)) is True, "reopened past the others")
    check(client.value("TMethodAdmin.AS_GetRecords", "PyAreas")["rows"] == [[new_id, text]], "the row reads back")

    client.value("TMethodAdmin.SetProviderSQLEncr", wire.letter_pairs("Users"),
                 wire.free_text("Select User_id, User_name, User_pass From secUsers Where User_name = 'Admin'"), "")
    users = client.value("TMethodAdmin.AS_GetRecords", "Users")
    check([row[2] for row in users["rows"]] == [PASSWORD_TOKEN], "the password token in place of the stored password")


def serve_and_check(server, cert, key, database, kind, example_texts):
    server.start()
    try:
        session(server, "tcp", False, None, database, kind, new=True)
        session(server, "http", False, None, database, kind, new=False)
        if example_texts:
            client = wire.Connection("tcp", "127.0.0.1", server.tcp)
            try:
                client.login(*example_texts)
                first_calls(client, database, kind)
            finally:
                client.close()
    finally:
        server.stop()

    set_port_keys(server.ini, dict(zip(TLS_KEYS, (cert, key, cert, key))))
    server.start()
    try:
        for transport in ("tcp", "http"):
            session(server, transport, True, cert, database, kind, new=False)
            try:
                wire.Connection(transport, "127.0.0.1", server.tcp if transport == "tcp" else server.http).login("", "")
                raise AssertionError("a plain client reaches a TLS port")
            except (OSError, ValueError, wire.WireError, ConnectionError):
                pass
    finally:
        server.stop()


def bad_certificate_stops_the_start(server):
    set_port_keys(server.ini, {"TcpTlsCertificate": "/nonexistent/cert.pem", "TcpTlsKey": "/nonexistent/key.pem",
                               "HttpTlsCertificate": None, "HttpTlsKey": None})
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=server.runtime)
    done = subprocess.run([os.path.join(server.folder, "VarnholdSvr")], cwd=server.prefix, env=env, timeout=120,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    check(done.returncode == 1, "a bad certificate ends the start with exit code 1, not %d" % done.returncode)
    check("Server not started: Cannot read the TLS certificate '/nonexistent/cert.pem'" in done.stdout,
          "the reason is told:\n" + done.stdout)


def drop_postgres_database(name):
    subprocess.run(["psql", "-X", "-q", "-d", "postgres", "-c", 'DROP DATABASE IF EXISTS "%s" WITH (FORCE)' % name],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()
    example_texts = check_login_example(login_example(args.source))
    engines = ["file"] + (["postgres"] if os.environ.get("PGHOST") else [])
    with tempfile.TemporaryDirectory() as root:
        cert, key = os.path.join(root, "cert.pem"), os.path.join(root, "key.pem")
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
             "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"])
        for engine in engines:
            print("engine:", engine, flush=True)
            server = Server(args.build, args.source, root, engine)
            # The example names the file engine's default database; the server engine's database
            # is a throwaway one of the shared test cluster.
            database = "Varnhold" if engine == "file" else "vhtest_pyclient_%d" % os.getpid()
            kind = "Access" if engine == "file" else "SQLServer"
            try:
                serve_and_check(server, cert, key, database, kind, example_texts if engine == "file" else None)
                bad_certificate_stops_the_start(server)
            finally:
                server.kill()
                if engine == "postgres":
                    drop_postgres_database(database)
    print("the client worked on", ", ".join(engines), "over TCP and HTTP, plain and with TLS")


if __name__ == "__main__":
    main()
