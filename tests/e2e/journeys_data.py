"""Journeys where what the user stored survives: a full disk, a folder
named in Latin-1 bytes, settings saved as UTF-16."""

import errno
import os
import shutil
import subprocess
import tempfile

from driver import Deadline, check, check_equal
from journeys_lock import lock, lock_window, type_password, unlocked
from journeys_shared import FIRST_RUN_CFG, JourneySkipped, edit_text, event_fields, journey


SETTINGS = (b"[Date]\r\nYear=2013\r\nDay=15\r\nMonth=10\r\n[Version]\r\nFase=1.0.0\r\n"
            b"Down=http://127.0.0.1:9/info.ini\r\n[Signo]\r\nN=6\r\n[Personal]\r\nPass=segredo\r\n")


def fill_disk(folder):
    """Fills the file system of `folder` to its last byte."""
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as f:
        for chunk in (1 << 20, 4096, 1):
            while True:
                try:
                    f.write(b"\0" * chunk)
                except OSError as error:
                    check(error.errno == errno.ENOSPC, f"filling the disk: {error}")
                    break


def record_event(program, title):
    program.menu("Vida", "Novo Avento [OFF]")
    form = program.window("Novo Evento")
    edit_text(program, event_fields(form)[3], title)
    program.click(form.find(role="push button", name="Adicionar Evento"))
    return form


def new_folder_on_small_disk(j, name):
    """A program folder alone on a file system just large enough for the
    program, unmounted when the journey ends."""
    mount = tempfile.mkdtemp(prefix="orvane-e2e-disk-")
    size = os.path.getsize(j.options.program) + (1 << 20)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", mount], capture_output=True).returncode:
        os.rmdir(mount)
        raise JourneySkipped("this machine does not let a small file system be mounted")
    j.cleanups.append(lambda: (subprocess.run(["umount", "-l", mount]), os.rmdir(mount)))
    folder = os.path.join(mount, name)
    os.mkdir(folder)
    return folder


@journey
def full_disk(j):
    """On a full disk a change cannot be stored: the error box says so, and
    the settings and the events stay exactly as they were; a first start
    shows the boxes of a folder it cannot write to, and leaves no empty file."""
    p = j.new_program(folder=new_folder_on_small_disk(j, "Orvane"))
    p.write_bytes("version.cfg", SETTINGS)
    os.mkdir(p.path("src"))
    fill_disk(p.folder)
    cfg = p.path("version.cfg")

    p.start()
    check_equal(p.status_panels()[1], "Virgem", "sign read from the settings")
    p.menu("Vida", "Datas", "Trocar")
    p.answer("INFO", "Qual o seu mês de Nascimento? (Ex. 04(Abril))", "04", "03")
    p.answer("INFO", "Qual o seu dia de Nascimento? (Ex. 24)", "24", "25")
    p.expect_message(f"Unable to write to {cfg}.")
    check_equal(p.read_bytes("version.cfg"), SETTINGS, "version.cfg after a refused Trocar")

    form = record_event(p, "Festa")
    p.expect_message(f"Unable to write to {p.path('src', 'festa.eve')}.")
    check_equal(os.listdir(p.path("src")), [], "event files after a refused event")
    check(form.has("showing"), "the event window closed after a refused event")
    j.s.close_request("Novo Evento")
    Deadline.wait("the event window to close", lambda: not form.has("showing"))
    p.quit()
    check_equal(sorted(os.listdir(p.folder)), sorted(["Orvane", "filler", "modules", "src", "version.cfg"]),
                "files in the program folder")

    # A first start: no settings at all, and no room for them.
    os.remove(cfg)
    fill_disk(p.folder)
    p.start(wait=False)
    p.expect_message(f"Unable to write to {cfg}.", timeout=20)
    p.expect_message("'' is not a valid integer value.")
    p.expect_message(f"Unable to write to {cfg}.")
    p.main_window(timeout=20)
    check(not os.path.exists(cfg), "a first start on a full disk left a version.cfg")
    check_equal(p.status_panels()[2], "Fase:", "phase panel after a refused first start")


@journey
def latin1_folder(j):
    """A program folder named on an older system, in Latin-1 bytes: the
    program keeps its files inside it, as in any other folder."""
    parent = tempfile.mkdtemp(prefix="orvane-e2e-program-")
    folder = os.fsdecode(os.fsencode(parent) + b"/Jo\xe3o/Pr\xe1tica")
    os.makedirs(folder)
    j.cleanups.append(lambda: shutil.rmtree(parent, ignore_errors=True))
    root_had = os.path.exists("/version.cfg"), os.path.exists("/src")
    p = j.new_program(folder=folder)
    p.start()
    check_equal(p.read_bytes("version.cfg"), FIRST_RUN_CFG, "version.cfg inside the Latin-1 folder")
    check(os.path.isdir(p.path("src")), "the src folder is missing")
    record_event(p, "Festa")
    p.expect_message("Registrado!")
    check_equal(os.listdir(p.path("src")), ["festa.eve"], "event files")
    check_equal((os.path.exists("/version.cfg"), os.path.exists("/src")), root_had, "files at /")
    check_equal(os.listdir(j.s.dir).count("version.cfg"), 0, "version.cfg in the working folder")


def utf16(text, big_endian):
    return (b"\xfe\xff" + text.encode("utf-16-be")) if big_endian else (b"\xff\xfe" + text.encode("utf-16-le"))


@journey
def utf16_settings(j):
    """Settings saved as "Unicode" by a Windows editor, in either byte order,
    are read, and a change is written back in the same encoding."""
    for big_endian in (False, True):
        p = j.new_program()
        p.write_bytes("version.cfg", utf16(SETTINGS.decode("cp1252"), big_endian))
        p.start()
        check_equal(p.status_panels()[1], "Virgem", "sign read from a UTF-16 file")
        p.menu("Vida", "Datas", "Trocar")
        p.answer("INFO", "Qual o seu mês de Nascimento? (Ex. 04(Abril))", "04", "03")
        p.answer("INFO", "Qual o seu dia de Nascimento? (Ex. 24)", "24", "25")
        Deadline.wait("the new sign in the status bar", lambda: p.status_panels()[1] == "Áries")
        expected = SETTINGS.replace(b"Day=15", b"Day=25").replace(b"Month=10", b"Month=3").replace(b"N=6", b"N=1")
        check_equal(p.read_bytes("version.cfg"), utf16(expected.decode("cp1252"), big_endian),
                    "version.cfg after Trocar")
        lock(p, answer="segredo")
        lock_window(p)
        type_password(p, "segredo")
        unlocked(p)
        p.quit()
