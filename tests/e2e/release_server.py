"""A loopback HTTP server for the update check: it serves a few fixed files
and answers 404 to anything else, and remembers the paths it was asked for.
Given a `hold` (a threading.Event), it sends the first half of a body and the
rest only once the hold is set: a transfer that lasts as long as a journey
needs it to."""

import http.server
import threading


class ReleaseServer:
    def __init__(self, files, hold=None):
        self.files = dict(files)
        self.hold = hold
        self.requests = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                server.requests.append(self.path)
                body = server.files.get(self.path)
                if body is None:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if server.hold is not None:
                    self.wfile.write(body[:len(body) // 2])
                    self.wfile.flush()
                    server.hold.wait(120)
                    body = body[len(body) // 2:]
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        if self.hold is not None:
            self.hold.set()
        self.httpd.shutdown()
        self.httpd.server_close()
