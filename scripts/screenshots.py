"""Takes the README's screenshots of the real program under Xvfb and openbox,
driven as a user would through the end-to-end driver:
    python3 scripts/screenshots.py <Orvane executable> <output folder>
"""

import http.server
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from driver import MAIN_TITLE, LOCK_TITLE, Deadline, Program, Session  # noqa: E402

RELEASE = b"[Releases]\r\nid=1.0.1\r\ndate=21/10/2013\r\n"


class SlowServer:
    """Serves the release file a few bytes at a time, so that the download
    window stays up long enough to be seen; anything else is a 404."""

    def __init__(self, seconds=6.0):
        body = RELEASE + b";" * 4000

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                if self.path != "/info.ini":
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                pieces = 40
                step = len(body) // pieces + 1
                for i in range(0, len(body), step):
                    self.wfile.write(body[i:i + step])
                    self.wfile.flush()
                    time.sleep(seconds / pieces)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.httpd.server_address[1]}{path}"


def shoot(s, title, path, frame=True, screen=False):
    """A picture of the window `title`, with its frame; or, with `screen`, of
    the whole screen it covers (the lock, which stands in the Composite
    overlay, where a picture of the window alone cannot be read)."""
    window = Deadline.wait(f"the window {title!r}", lambda: s.mapped_windows(title) and s.mapped_windows(title)[-1])
    time.sleep(0.7)  # let it paint
    args = ["import", "-window", "root" if screen else str(window)] + (["-frame"] if frame else []) + [path]
    subprocess.run(args, env=s.env, check=True, timeout=30)
    print("took", path)
    return window


def ownership(s, window):
    out = s.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR", "_NET_WM_STATE", "WM_NAME"])
    print("  " + out.strip().replace("\n", "\n  "))


def main(executable, out):
    s = Session().start()
    server = SlowServer()
    try:
        p = Program(s, executable)
        # Settings as a later start leaves them, with the update address.
        p.write_bytes("version.cfg", (
            "[Date]\r\nYear=2013\r\nDay=15\r\nMonth=10\r\n[Version]\r\nFase=1.0.0\r\n"
            f"Down={server.url('/info.ini')}\r\n[Signo]\r\nN=8\r\n[Personal]\r\nPass=580vqm\r\n").encode())
        os.mkdir(p.path("bin"))
        p.start()
        shoot(s, MAIN_TITLE, os.path.join(out, "main-window.png"))

        p.menu("Vida", "Novo Alarme")
        shoot(s, MAIN_TITLE, os.path.join(out, "alarm-panel.png"))

        p.menu("Vida", "Novo Avento [OFF]")
        event = shoot(s, "Novo Evento", os.path.join(out, "new-event.png"))
        ownership(s, event)
        s.key("alt+F4")
        Deadline.wait("the new-event window to close", lambda: not s.mapped_windows("Novo Evento"))

        p.menu("Vida", "Datas", "Trocar")
        box = p.box("INFO")
        shoot(s, "INFO", os.path.join(out, "input-box.png"))
        s.key("Escape")
        Deadline.wait("the first box to close", lambda: not p._still_showing(box))
        box = p.box("INFO")
        s.key("Escape")
        Deadline.wait("the second box to close", lambda: not p._still_showing(box))

        p.menu("Atualizações", "Procurar")
        download = Deadline.wait("the download window", lambda: s.mapped_windows("Download") and s.mapped_windows("Download")[-1])
        time.sleep(2.5)  # part of the body has arrived
        shoot(s, "Download", os.path.join(out, "download.png"))
        ownership(s, download)
        Deadline.wait("the update lines in the log", lambda: len(p.log_lines()) >= 6, 30)

        # A refused download ends in the error box.
        p.write_bytes("version.cfg", (
            "[Date]\r\nYear=2013\r\nDay=15\r\nMonth=10\r\n[Version]\r\nFase=1.0.0\r\n"
            f"Down={server.url('/missing.ini')}\r\n[Signo]\r\nN=8\r\n[Personal]\r\nPass=580vqm\r\n").encode())
        p.menu("Atualizações", "Procurar")
        box, _ = p.message()
        shoot(s, box.name, os.path.join(out, "error-box.png"))
        p.press_ok(box)

        p.menu("Vida", "Super Bloqueio", "Bloquear")
        box = p.box("Verificação")
        s.key("Return")
        lock = shoot(s, LOCK_TITLE, os.path.join(out, "lock.png"), frame=False, screen=True)
        ownership(s, lock)
        s.type_text("580vqm")
        s.key("Return")
        Deadline.wait("the lock to end", lambda: not s.mapped_windows(LOCK_TITLE))
        print("main window:")
        ownership(s, s.mapped_windows(MAIN_TITLE)[0])
        print("client list:", s.run(["xprop", "-root", "_NET_CLIENT_LIST"]).strip())
        p.quit()
    finally:
        server.httpd.shutdown()
        s.stop()


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
