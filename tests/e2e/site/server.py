#!/usr/bin/env python3
"""Test site for the end-to-end world: one loopback address, HTTPS on one
port and plain HTTP on another, the same content on both.

For host H and path P it serves the first existing file of
<override root>/H/P and <this folder>/H/P (index.html for folders), then a
few fixed routes, then 404. A file F is sent with the extra response headers
listed in F.headers beside it, if there is one. Every request is logged as
"METHOD host path". Standard library only.
"""

import argparse
import errno
import http.server
import mimetypes
import os
import signal
import ssl
import sys
import threading
from urllib.parse import parse_qs, urlsplit

SITE_DIR = os.path.dirname(os.path.abspath(__file__))
EXIT_ADDRESS_IN_USE = 3
SLOW_SECONDS = 60

# "page.html.headers" beside "page.html" lists extra response headers for it.
HEADERS_SUFFIX = ".headers"

EXTRA_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".htm": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".txt": "text/plain; charset=utf-8",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".ico": "image/vnd.microsoft.icon",
    ".exe": "application/octet-stream",
    ".minisig": "text/plain; charset=utf-8",
    ".sig": "text/plain; charset=utf-8",
}

REDIRECTS = {
    "/redirect-out": "https://outside.test/landing",
    "/redirect-out-http": "http://outside.test/landing?http",
    "/redirect-in": "https://tolvaorvek.com/veskel",
    "/redirect-mailto": "mailto:redirect@example.com",
}
# A redirect to a site page that keeps the browser waiting (see "hold");
# the request's query is passed on, so a test can tell its requests apart.
REDIRECT_HELD = "/redirect-held"
HELD_TARGET = "https://tolvaorvek.com/veskel?hold"

SLOW_HEAD = (
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Slow</title>"
    "</head><body><h1 id=\"title\">Still loading</h1>"
    # Enough bytes that the engine commits the document before the rest comes.
    "<!-- " + "." * 4096 + " -->\n"
).encode()
SLOW_TAIL = b"<p>Done.</p></body></html>\n"

stopping = threading.Event()


def content_type(path):
    ext = os.path.splitext(path)[1].lower()
    if ext in EXTRA_TYPES:
        return EXTRA_TYPES[ext]
    guessed, _ = mimetypes.guess_type(path)
    return guessed or "application/octet-stream"


def safe_parts(path):
    """Path segments of a URL path, or None when it tries to leave the root."""
    parts = [p for p in path.split("/") if p not in ("", ".")]
    if any(p == ".." or "\\" in p or "\0" in p for p in parts):
        return None
    return parts


def extra_headers(path):
    """Headers of the sidecar file "<path>.headers": one "Name: value" a line."""
    try:
        with open(path + HEADERS_SUFFIX, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return []
    headers = []
    for line in lines:
        name, colon, value = line.partition(":")
        if colon and name.strip():
            headers.append((name.strip(), value.strip()))
    return headers


def find_file(roots, host, path):
    parts = safe_parts(path)
    if parts is None or not host or host.startswith("."):
        return None
    for root in roots:
        if not root:
            continue
        candidate = os.path.join(root, host, *parts)
        if os.path.isdir(candidate):
            candidate = os.path.join(candidate, "index.html")
        if os.path.isfile(candidate):
            return candidate
    return None


class RequestLog:
    def __init__(self, path):
        self.lock = threading.Lock()
        self.file = open(path, "a", encoding="utf-8")

    def write(self, method, host, target):
        with self.lock:
            self.file.write(f"{method} {host} {target}\n")
            self.file.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "OrvekTestSite/1"
    timeout = 30  # idle keep-alive connections end on their own

    def log_message(self, format, *args):  # noqa: A002 - base class name
        pass

    def host(self):
        host = (self.headers.get("Host") or "").strip().lower()
        if host.startswith("["):
            return host.split("]")[0] + "]"
        return host.split(":")[0]

    def do_GET(self):
        self.answer(send_body=True)

    def do_HEAD(self):
        self.answer(send_body=False)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length > 0:
            self.rfile.read(length)
        self.answer(send_body=True)

    def answer(self, send_body):
        host = self.host()
        self.server.request_log.write(self.command, host, self.path)
        target = urlsplit(self.path)
        path = target.path or "/"
        # "hold" in the query: no answer at all for a minute (a host that
        # does not answer), then the usual one.
        if "hold" in parse_qs(target.query, keep_blank_values=True):
            if stopping.wait(SLOW_SECONDS):
                return None

        found = find_file(self.server.roots, host, path)
        if found:
            return self.send_file(found, send_body)
        if path == "/slow":
            return self.send_slow(send_body)
        if path in REDIRECTS:
            return self.send_small(302, b"", {"Location": REDIRECTS[path]})
        if path == REDIRECT_HELD:
            location = HELD_TARGET + ("&" + target.query if target.query else "")
            return self.send_small(302, b"", {"Location": location})
        if path == "/downloads/veskel-latest.json":
            return self.send_small(204, b"")
        if path.startswith("/status/"):
            code = path[len("/status/"):]
            if code.isdigit() and len(code) == 3 and 200 <= int(code) <= 599:
                return self.send_status(int(code), send_body)
        self.send_small(404, b"Not found\n" if send_body else b"", content_length=10)

    def send_small(self, code, body, headers=None, content_length=None):
        self.send_response(code)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if code not in (204, 304):
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            length = len(body) if content_length is None else content_length
            self.send_header("Content-Length", str(length))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if body:
            self.wfile.write(body)

    def send_status(self, code, send_body):
        body = f"Status {code}\n".encode()
        self.send_small(code, body if send_body else b"", content_length=len(body))

    def send_file(self, path, send_body):
        try:
            size = os.path.getsize(path)
            headers = extra_headers(path)
            stream = open(path, "rb")
        except (OSError, UnicodeDecodeError):
            return self.send_small(404, b"Not found\n" if send_body else b"", content_length=10)
        with stream:
            self.send_response(200)
            self.send_header("Content-Type", content_type(path))
            self.send_header("Content-Length", str(size))
            self.send_header("Cache-Control", "no-store")
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            if not send_body:
                return
            while True:
                chunk = stream.read(64 * 1024)
                if not chunk:
                    break
                self.wfile.write(chunk)

    def send_slow(self, send_body):
        # No length: the body ends when the connection closes, which it
        # only does after the wait, so the load stays unfinished.
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        if not send_body:
            return
        self.wfile.write(SLOW_HEAD)
        self.wfile.flush()
        if not stopping.wait(SLOW_SECONDS):
            self.wfile.write(SLOW_TAIL)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, roots, request_log, tls=None):
        self.roots = roots
        self.request_log = request_log
        self.tls = tls
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs here, on the connection's own thread, so a
        # slow or broken client never holds up the accept loop.
        if self.tls is None:
            return super().finish_request(request, client_address)
        request.settimeout(Handler.timeout)
        try:
            conn = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return None
        try:
            super().finish_request(conn, client_address)
        finally:
            try:
                conn.close()
            except OSError:
                pass
        return None

    def handle_error(self, request, client_address):
        # Clients that drop connections are normal in tests; stay quiet.
        if not isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError, ssl.SSLError)):
            super().handle_error(request, client_address)


def watch_parent(parent_pid, servers):
    """Stops the servers when the world that started us is gone."""
    while not stopping.is_set():
        if os.getppid() != parent_pid:
            break
        stopping.wait(0.5)
    stopping.set()
    for server in servers:
        threading.Thread(target=server.shutdown, daemon=True).start()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--address", required=True)
    parser.add_argument("--https-port", type=int, default=443)
    parser.add_argument("--http-port", type=int, default=80)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True, help="request log file")
    parser.add_argument("--root", default="", help="override folder, searched first")
    parser.add_argument("--ready", help="file written once both ports listen")
    parser.add_argument("--parent-pid", type=int, help="exit when this parent is gone")
    args = parser.parse_args()

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(args.cert, args.key)
    tls.set_alpn_protocols(["http/1.1"])

    request_log = RequestLog(args.log)
    roots = [args.root, SITE_DIR]
    try:
        https = Server((args.address, args.https_port), roots, request_log, tls)
        http_ = Server((args.address, args.http_port), roots, request_log)
    except OSError as e:
        print(f"test site: cannot listen on {args.address}: {e}", file=sys.stderr)
        sys.exit(EXIT_ADDRESS_IN_USE if e.errno == errno.EADDRINUSE else 1)

    servers = [https, http_]
    threads = [threading.Thread(target=s.serve_forever, args=(0.2,), daemon=True) for s in servers]
    for t in threads:
        t.start()
    if args.parent_pid:
        threading.Thread(target=watch_parent, args=(args.parent_pid, servers), daemon=True).start()

    def stop(_signum, _frame):
        stopping.set()
        for server in servers:
            threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    signal.signal(signal.SIGHUP, stop)

    if args.ready:
        with open(args.ready + ".tmp", "w", encoding="utf-8") as f:
            f.write(f"{args.address}\n")
        os.replace(args.ready + ".tmp", args.ready)

    while not stopping.is_set():
        stopping.wait(0.5)
    for t in threads:
        t.join(timeout=2)
    for server in servers:
        server.server_close()


if __name__ == "__main__":
    main()
