#!/usr/bin/env python3
"""A small local HTTPS site for the updater tests.

Listens on 127.0.0.1 (a free port, printed as the first line of standard
output), answers GET requests from a routes file that is re-read on every
request, and appends one JSON line per request (path and headers) to a log, and
{"refused_handshake": true} for each TLS handshake that failed.

Routes file: {"/path": {"status": 200, "body": "text" | "file": "/abs/path",
"headers": {"Name": "value"}, "cut_after": N, "content_length": N,
"endless": true}}. With cut_after the full Content-Length is announced, N
body bytes are sent and the connection is closed. content_length announces
that length instead of the body's (the body is sent and the connection
closed). endless sends no length and repeats the body until the client
leaves. Unknown paths answer 404. The server ends itself after --lifetime
seconds.
"""

import argparse
import http.server
import json
import os
import ssl
import sys
import threading


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--plain", action="store_true", help="serve plain http")
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--lifetime", type=float, default=600)
    args = parser.parse_args()
    log_lock = threading.Lock()

    def log_entry(entry):
        with log_lock, open(args.log, "a", encoding="utf-8") as log:
            log.write(json.dumps(entry) + "\n")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def do_GET(self):
            log_entry({"path": self.path, "headers": {k.title(): v for k, v in self.headers.items()}})
            with open(args.routes, encoding="utf-8") as f:
                routes = json.load(f)
            route = routes.get(self.path.split("?")[0])
            if route is None:
                route = {"status": 404, "body": "not found"}
            if "file" in route:
                with open(route["file"], "rb") as f:
                    body = f.read()
            else:
                body = route.get("body", "").encode()
            status = route.get("status", 200)
            self.send_response(status)
            for name, value in route.get("headers", {}).items():
                self.send_header(name, value)
            if route.get("endless"):
                self.send_endless(body or b"x")
                return
            if status != 204:
                self.send_header("Content-Length", str(route.get("content_length", len(body))))
            if "content_length" in route:
                route["cut_after"] = len(body)
            if "cut_after" in route:
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(body[: route["cut_after"]])
                self.wfile.flush()
                self.close_connection = True
                return
            self.end_headers()
            if status != 204:
                self.wfile.write(body)

        def send_endless(self, body):
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            block = body * max(1, 65536 // len(body))
            try:
                while True:
                    self.wfile.write(block)
            except OSError:
                pass  # the client has had enough

    class Server(http.server.ThreadingHTTPServer):
        daemon_threads = True

        def handle_error(self, request, client_address):
            pass  # dropped clients are expected here

        def get_request(self):
            try:
                return super().get_request()
            except ssl.SSLError:
                log_entry({"refused_handshake": True})  # e.g. a client that does not trust us
                raise

    server = Server(("127.0.0.1", 0), Handler)
    if not args.plain:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    timer = threading.Timer(args.lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    print(server.server_address[1], flush=True)
    sys.stdout.close()
    server.serve_forever()


if __name__ == "__main__":
    main()
