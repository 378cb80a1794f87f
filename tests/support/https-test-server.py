#!/usr/bin/python3
# Debian's own interpreter (scripts/packages.txt): a version manager's shim first in PATH
# would start a shell script before every one of the hundreds of servers the tests start.
"""A local HTTPS server (or HTTP proxy) for the tests of the web requests.

Listens on 127.0.0.1 only, on a free port, and writes that port as the first line of its
standard output. Every request it sees is appended to the log file as one line of tab-separated
fields: method, path, "authorised" or "-", then each header as "Name: value". So a test can check
what reached the server (or that nothing did). The proxy logs whether a request carried
credentials, never the credentials themselves.

Server roles (--role server, the default):
  --statuses 407,200    the answer statuses in order; the last repeats (200 and 206 send the body)
  --body FILE           the body of a 200 or 206 answer (else an empty body)
  --location URL        where a 3xx answer sends the client
  --plain               no TLS: shows that a client asks nothing in clear text
  --files DIR           serve the files of DIR by path instead (downloads); with
    --throttle N        send at most N bytes a second
    --cut-after N       close the connection after N bytes of the body (Content-Length is whole)
    --changed           send the file with its last byte changed
    --content-type T    send the file with this Content-Type
    --no-length         send the file without Content-Length, its end told by closing
    --chunked           send the file in chunks (Transfer-Encoding: chunked); cut, no last chunk
    --extra N           send N more bytes after the file (a server that does not stop)
    --partial N         answer 206 with the first N bytes of the file and their Content-Range
                        (bytes 0-(N-1)/whole length); N at least the length sends it all
  After each file the log gets a line "sent<TAB>N": the body bytes the client took.
  --stall              read the request and never answer
  --stall-handshake    accept the connection and never start TLS

Either role:
  --log FILE            the log of requests
  --exit-with-input     end when standard input ends: a test keeps it open while it needs the
                        server, and a test that crashes leaves no server behind

Proxy role (--role proxy): a plain HTTP proxy that tunnels CONNECT to 127.0.0.1 only.
  --connect-statuses 407,200   the answers to CONNECT in order; the last repeats. A 200 only
                               tunnels when the request carried the expected credentials
  --user USER --password PASS  the credentials a CONNECT must carry (Basic)
"""

import argparse
import base64
import http.server
import os
import select
import socket
import socketserver
import ssl
import sys
import threading
import time


class Script:
    """The answers in order, the last one repeating; shared by the server's threads."""

    def __init__(self, text):
        self.items = [int(item) for item in text.split(",") if item.strip()]
        self.lock = threading.Lock()
        self.index = 0

    def next(self):
        with self.lock:
            item = self.items[min(self.index, len(self.items) - 1)]
            self.index += 1
            return item


class RequestLog:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()

    def add(self, fields):
        if not self.path:
            return
        line = "\t".join(field.replace("\t", " ").replace("\n", " ") for field in fields)
        with self.lock, open(self.path, "a", encoding="utf-8") as log:
            log.write(line + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):  # the request log is the test's record, stderr stays quiet
        pass

    def record(self, authorised=False):
        headers = ["%s: %s" % (name, value) for name, value in self.headers.items()
                   if name.lower() != "proxy-authorization"]
        self.server.request_log.add([self.command, self.path, "authorised" if authorised else "-"] + headers)

    def send_body(self, status, body, extra_headers=()):
        self.send_response(status)
        for name, value in extra_headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    # ---- server role ----

    def do_GET(self):
        options = self.server.options
        if options.role == "proxy":
            self.record(self.authorised())
            self.proxy_answer(407 if not self.authorised() else 502)
            return
        self.record()
        if options.stall:
            self.stall()
            return
        if options.files:
            self.serve_file()
            return
        status = self.server.statuses.next()
        if status in (200, 206):
            extra = [("Content-Range", "bytes 0-%d/*" % max(len(self.server.body) - 1, 0))] \
                if status == 206 else []
            self.send_body(status, self.server.body, extra)
        elif 300 <= status < 400:
            self.send_body(status, b"moved\n", [("Location", self.server.options.location or "/")])
        elif status == 401:
            self.send_body(401, b"authorisation required\n", [("WWW-Authenticate", 'Basic realm="test"')])
        elif status == 407:
            self.send_body(407, b"proxy authorisation required\n",
                           [("Proxy-Authenticate", 'Basic realm="test"')])
        else:
            self.send_body(status, b"status %d\n" % status)

    def stall(self):
        # Holds the connection open without a byte until the client gives up. A TLS socket takes
        # no recv flags (a peek would raise and close the connection at once): it is read.
        self.connection.settimeout(0.2)
        while True:
            try:
                if self.connection.recv(1) == b"":
                    return
            except socket.timeout:
                continue
            except (OSError, ValueError):
                return

    def serve_file(self):
        options = self.server.options
        name = self.path.split("?", 1)[0].lstrip("/")
        folder = os.path.realpath(options.files)
        path = os.path.realpath(os.path.join(folder, name))
        if not path.startswith(folder + os.sep) or not os.path.isfile(path):
            self.send_body(404, b"not found\n")
            return
        with open(path, "rb") as source:
            data = source.read()
        if options.changed and data:
            data = data[:-1] + bytes([data[-1] ^ 0xFF])
        if options.partial is not None:
            whole = len(data)
            data = data[:options.partial]
            self.send_response(206)
            self.send_header("Content-Range", "bytes 0-%d/%d" % (len(data) - 1, whole))
        else:
            self.send_response(200)
        if options.content_type:
            self.send_header("Content-Type", options.content_type)
        if options.chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif options.no_length:
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        limit = len(data) if options.cut_after is None else min(options.cut_after, len(data))
        sent = 0
        chunk = 1024 if not options.throttle else max(1, options.throttle // 10)
        try:
            while sent < limit:
                part = data[sent:min(sent + chunk, limit)]
                self.send_part(part)
                sent += len(part)
                if options.throttle:
                    time.sleep(len(part) / options.throttle)
            extra = options.extra or 0
            filler = bytes(65536)
            while extra > 0 and limit == len(data):
                part = filler[:min(len(filler), extra)]
                self.send_part(part)
                sent += len(part)
                extra -= len(part)
            if options.chunked and limit == len(data):
                self.wfile.write(b"0\r\n\r\n")
                self.wfile.flush()
        except OSError:
            self.close_connection = True
            self.server.request_log.add(["sent", str(sent)])
            return
        self.server.request_log.add(["sent", str(sent)])
        if limit < len(data) or options.no_length:
            # Closed without TLS's close_notify: a plain end of the connection.
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)

    def send_part(self, part):
        if self.server.options.chunked:
            self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")
        else:
            self.wfile.write(part)
        self.wfile.flush()

    # ---- proxy role ----

    def authorised(self):
        options = self.server.options
        expected = "Basic " + base64.b64encode(
            ("%s:%s" % (options.user, options.password)).encode()).decode()
        return self.headers.get("Proxy-Authorization") == expected

    def proxy_answer(self, status):
        if status == 407:
            self.send_body(407, b"proxy authorisation required\n",
                           [("Proxy-Authenticate", 'Basic realm="proxy"')])
        else:
            self.send_body(status, b"status %d\n" % status)

    def do_CONNECT(self):
        authorised = self.authorised()
        self.record(authorised)
        status = self.server.statuses.next()
        if status == 200 and self.server.options.user is not None and not authorised:
            status = 407
        host, _, port = self.path.rpartition(":")
        if status == 200 and host not in ("127.0.0.1", "localhost"):
            status = 403
        if status != 200:
            self.proxy_answer(status)
            return
        try:
            upstream = socket.create_connection(("127.0.0.1", int(port)))
        except OSError:
            self.proxy_answer(502)
            return
        self.send_response(200, "Connection established")
        self.end_headers()
        self.close_connection = True
        self.tunnel(upstream)

    def tunnel(self, upstream):
        sockets = [self.connection, upstream]
        try:
            while True:
                readable, _, _ = select.select(sockets, [], [], 30)
                if not readable:
                    return
                for source in readable:
                    data = source.recv(65536)
                    if not data:
                        return
                    (upstream if source is self.connection else self.connection).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, options):
        super().__init__(("127.0.0.1", 0), Handler)
        self.options = options
        self.request_log = RequestLog(options.log)
        self.statuses = Script(options.connect_statuses if options.role == "proxy" else options.statuses)
        self.body = b""
        if options.body:
            with open(options.body, "rb") as body:
                self.body = body.read()
        self.tls = None
        if options.role == "server" and not options.plain:
            self.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.tls.load_cert_chain(options.cert, options.key)

    def get_request(self):
        connection, address = super().get_request()
        if self.tls is None:
            return connection, address
        if self.options.stall_handshake:
            threading.Thread(target=hold, args=(connection,), daemon=True).start()
            raise OSError("held without a handshake")
        return self.tls.wrap_socket(connection, server_side=True, do_handshake_on_connect=False), address

    def finish_request(self, request, client_address):
        if self.tls is not None:
            try:
                request.do_handshake()
            except (ssl.SSLError, OSError):
                # A client that refused the certificate: nothing reached the server.
                return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


def hold(connection):
    while True:
        try:
            if connection.recv(1024) == b"":
                return
        except OSError:
            return


def exit_at_end_of_input():
    while sys.stdin.buffer.read(1024):
        pass
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--role", choices=("server", "proxy"), default="server")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--log")
    parser.add_argument("--statuses", default="200")
    parser.add_argument("--body")
    parser.add_argument("--location")
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("--files")
    parser.add_argument("--throttle", type=int)
    parser.add_argument("--cut-after", type=int)
    parser.add_argument("--changed", action="store_true")
    parser.add_argument("--content-type")
    parser.add_argument("--no-length", action="store_true")
    parser.add_argument("--chunked", action="store_true")
    parser.add_argument("--extra", type=int)
    parser.add_argument("--partial", type=int)
    parser.add_argument("--stall", action="store_true")
    parser.add_argument("--stall-handshake", action="store_true")
    parser.add_argument("--connect-statuses", default="200")
    parser.add_argument("--exit-with-input", action="store_true")
    parser.add_argument("--user")
    parser.add_argument("--password")
    options = parser.parse_args()
    if options.role == "server" and not options.plain and not (options.cert and options.key):
        parser.error("the server role needs --cert and --key")

    server = Server(options)
    if options.exit_with_input:
        threading.Thread(target=exit_at_end_of_input, daemon=True).start()
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
