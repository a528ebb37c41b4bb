"""Journeys through the update check, against a loopback release server."""

import datetime
import os
import re
import threading
import time

from driver import Deadline, check, check_equal
from journeys_shared import JOURNEYS, SESSIONS, STAMP, journey, seconds_between, set_config_value
from release_server import ReleaseServer


RELEASE = b"[Releases]\r\nid=1.0.1\r\ndate=21/10/2013\r\n"


def prepare_update_check(j, server, path):
    p = j.new_program()
    p.start()
    set_config_value(p, "Version", "Down", server.url(path))
    os.makedirs(p.path("bin"), exist_ok=True)  # a release folder comes with it
    return p


@journey
def update_check(j):
    """Procurar fetches the release file named in version.cfg into bin and
    logs its date and version."""
    with ReleaseServer({"/info.ini": RELEASE}) as server:
        p = prepare_update_check(j, server, "/info.ini")
        before = datetime.datetime.now()
        p.menu("Atualizações", "Procurar")
        lines = Deadline.wait("the update lines in the log", lambda: len(p.log_lines()) >= 6 and p.log_lines())
        after = datetime.datetime.now()
        check_equal(server.requests, ["/info.ini"], "requests to the server")
    check_equal(len(lines), 6, f"log lines {lines!r}")
    stamp = re.fullmatch(STAMP + r"> Informações de atualização:", lines[2])
    check(stamp, f"first update line {lines[2]!r}")
    check(stamp.group(1) in seconds_between(before - datetime.timedelta(seconds=1), after),
          f"update line time {stamp.group(1)} is not the time of the check")
    check_equal(lines[3:], ["Data de Lançamento: 21/10/2013", "Versão: 1.0.1",
                            '# Para baixar, vá em "Atualizações > Atualizar" #'], "update lines")
    check_equal(p.read_bytes("bin", "info.ini"), RELEASE, "downloaded release file")
    check(not p.s.mapped_windows("Download"), "the download window stayed on screen")


@journey
def update_check_not_found(j):
    """A release file the server does not have ends the check with the
    server's status line in an error box, and the log gains nothing."""
    with ReleaseServer({"/info.ini": RELEASE}) as server:
        p = prepare_update_check(j, server, "/missing.ini")
        p.menu("Atualizações", "Procurar")
        box, texts = p.message()
        check_equal(server.requests, ["/missing.ini"], "requests to the server")
    check_equal(texts, ["HTTP/1.1 404 Not Found."], "error box text")
    p.press_ok(box)
    check_equal(len(p.log_lines()), 2, "log lines after a failed check")
    check_equal(p.read_bytes("bin", "missing.ini"), b"", "file left by a refused download")
    check(not p.s.mapped_windows("Download"), "the download window stayed on screen")


def download_window_frame(j):
    """While the release file comes in, the download window has its title and
    no box anywhere: the window manager draws no frame around it (it draws
    its own title and border), a screen reader is told of a window named
    "Download" with its bar inside, and a close request that still reaches
    it (a task bar's, Alt+F4) is refused; the window goes by itself once the
    file is in."""
    hold = threading.Event()
    with ReleaseServer({"/info.ini": RELEASE * 40}, hold) as server:
        p = prepare_update_check(j, server, "/info.ini")
        p.menu("Atualizações", "Procurar")
        window = Deadline.wait("the download window", lambda: p.s.mapped_windows("Download"))[0]
        Deadline.wait("the download window to be drawn", lambda: p.s.pixels(*p.s.geometry(window)).max() > 0)
        check_equal(p.s.frame_geometry(window), p.s.geometry(window), "the download window with its frame")
        # The program's own title across the top, in the palette's colour.
        x, y, width, height = p.s.geometry(window)
        check_equal((width, height), (798 + 8, 31 + 20 + 8), "the download window's size")
        announced = p.window("Download")
        check_equal(announced.role, "frame", "the download window's role for a screen reader")
        check(announced.find(role="progress bar") is not None, "no progress bar inside the download window")
        caption = p.s.pixels(x + 4, y + 4, width - 8, 20).reshape(-1, 3)
        check(len({tuple(c) for c in caption}) > 2, "no title drawn at the top of the download window")
        p.s.screenshot(os.path.join(j.options.artifacts, f"download-{p.s.wm if isinstance(p.s.wm, str) else 'openbox'}.png"))
        j.s.close_request("Download")
        p.s.key("alt+F4")
        time.sleep(0.5 * Deadline.scale)
        check(p.s.mapped_windows("Download") == [window], "the download window closed during its transfer")
        check_equal(server.requests, ["/info.ini"], "requests to the server")
        hold.set()
        Deadline.wait("the download window to go", lambda: not p.s.mapped_windows("Download"))
        Deadline.wait("the update lines in the log", lambda: len(p.log_lines()) == 6)
    check_equal(p.read_bytes("bin", "info.ini"), RELEASE * 40, "downloaded release file")


for _wm in ("openbox", "xfwm4"):
    JOURNEYS[f"download_window_frame_{_wm}"] = download_window_frame
    SESSIONS[f"download_window_frame_{_wm}"] = dict(wm=_wm if _wm != "openbox" else True)
