"""A client of the Varnhold application server, written from docs/wire.md alone.

Only Python's standard library: it speaks the wire over TCP (length-prefixed JSON frames) or
HTTP (JSON POSTs with the X-Session-Id header), with or without TLS, and knows the login texts
and the encodings of the parameters.
"""

import http.client
import json
import socket
import ssl
import struct

LETTERS = "ABCDEFGHIJKLMNOP"
URL_SAFE = set(b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!$'()*-.@_")

# The defaults of the server's [Port] ClientMarker and ClientKey.
CLIENT_MARKER = "VarnholdClientMarker"
CLIENT_KEY = "VarnholdClient#Key"


def letter_pairs(text):
    """Each byte of the UTF-8 text as two capitals: 'A' + byte % 16, then 'A' + byte // 16."""
    return "".join(LETTERS[b % 16] + LETTERS[b // 16] for b in text.encode("utf-8"))


def url_encode(text):
    """The server's URL-encoding variant on the UTF-8 bytes."""
    out = []
    for b in text.encode("utf-8"):
        if b in URL_SAFE:
            out.append(chr(b))
        elif b == 0x20:
            out.append("+")
        else:
            out.append("%%%02X" % b)
    return "".join(out)


def free_text(text):
    """URL then letter pairs: free texts (SQL, criteria, database names, login texts)."""
    return letter_pairs(url_encode(text))


def user_text(name, site, database, mode, kind, master_password=None):
    fields = [name, site, database, mode, kind]
    if master_password is not None:
        fields.append(master_password)
    return free_text("|".join(fields))


def password_text(password, site_password=""):
    return free_text(password + "|" + site_password)


class WireError(Exception):
    """An error answer: its code and the server's message."""

    def __init__(self, code, message):
        super().__init__("%s (%s)" % (message, code))
        self.code = code
        self.message = message


def tls_context(cafile):
    context = ssl.create_default_context(cafile=cafile)
    context.check_hostname = True
    return context


class TcpTransport:
    def __init__(self, host, port, cafile=None, tls=False, timeout=60):
        raw = socket.create_connection((host, port), timeout=timeout)
        self.sock = tls_context(cafile).wrap_socket(raw, server_hostname=host) if tls else raw

    def _read_exactly(self, count):
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise ConnectionError("the server closed the connection")
            data += chunk
        return data

    def exchange(self, message):
        body = json.dumps(message).encode("utf-8")
        self.sock.sendall(struct.pack(">I", len(body)) + body)
        while True:
            (length,) = struct.unpack(">I", self._read_exactly(4))
            answer = json.loads(self._read_exactly(length).decode("utf-8"))
            if answer.get("method") != "rpc.callback":  # progress notifications come first
                return answer

    def close(self):
        self.sock.close()


class HttpTransport:
    def __init__(self, host, port, cafile=None, tls=False, path="", timeout=60):
        if tls:
            self.http = http.client.HTTPSConnection(host, port, timeout=timeout, context=tls_context(cafile))
        else:
            self.http = http.client.HTTPConnection(host, port, timeout=timeout)
        self.route = ("/" + path.strip("/") if path.strip("/") else "") + "/rpc"
        self.session_id = None

    def exchange(self, message):
        body = json.dumps(message).encode("utf-8")
        headers = {"Content-Type": "application/json"}
        if self.session_id:
            headers["X-Session-Id"] = self.session_id
        self.http.request("POST", self.route, body=body, headers=headers)
        response = self.http.getresponse()
        answer = json.loads(response.read().decode("utf-8"))
        if response.getheader("X-Session-Id"):
            self.session_id = response.getheader("X-Session-Id")
        return answer

    def close(self):
        if self.session_id:
            try:
                self.exchange({"jsonrpc": "2.0", "id": 0, "method": "rpc.logout", "params": []})
            except (OSError, ValueError, http.client.HTTPException):
                pass
        self.http.close()


class Connection:
    """One session: rpc.login first, then calls by "Class.Method" with positional parameters."""

    def __init__(self, transport, host, port, tls=False, cafile=None):
        if transport == "tcp":
            self.transport = TcpTransport(host, port, cafile, tls)
        else:
            self.transport = HttpTransport(host, port, cafile, tls)
        self.next_id = 1

    def _call(self, method, params):
        message = {"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": list(params)}
        self.next_id += 1
        answer = self.transport.exchange(message)
        if "error" in answer:
            raise WireError(answer["error"].get("code"), answer["error"].get("message"))
        return answer["result"]

    def login(self, user, password):
        return self._call("rpc.login", [user, password])[0]

    def call(self, method, *params):
        """The whole result array: the return value, then the out and var values."""
        return self._call(method, params)

    def value(self, method, *params):
        """The return value alone."""
        return self.call(method, *params)[0]

    def close(self):
        self.transport.close()
