"""Journeys through the update check, against a loopback release server."""

import datetime
import os
import re

from driver import Deadline, check, check_equal
from journeys_shared import STAMP, journey, seconds_between, set_config_value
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
