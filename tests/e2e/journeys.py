#!/usr/bin/python3
"""User journeys through the built Orvane, end to end.

Each journey copies the executable into a fresh empty folder, starts it on a
private X display with openbox, drives it with the pointer and the keyboard,
and checks what the windows show and what the program leaves on disk.

    journeys.py --program build/src/app/Orvane --artifacts DIR [--memcheck] JOURNEY...

With --memcheck every start of the program runs under valgrind's memcheck,
and the journey fails when memcheck reports an error or a definite leak.
A journey that fails leaves a screenshot, the program's folder, its output
and any memcheck logs under DIR/<journey>.
"""

import argparse
import datetime
import errno
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from driver import (APP_TITLE, LOCK_TITLE, MAIN_TITLE, Deadline, Program, Session,  # noqa: E402
                    check, check_equal)
from release_server import ReleaseServer  # noqa: E402

FIRST_RUN_CFG = (b"[Date]\r\nYear=2013\r\nDay=15\r\nMonth=10\r\n[Version]\r\nFase=1.0.0\r\n"
                 b"[Signo]\r\nN=0\r\n[Personal]\r\nPass=580vqm\r\n")
STAMP = r"(\d\d:\d\d:\d\d)"

JOURNEYS = {}


class JourneySkipped(Exception):
    """What this machine cannot give a journey; CTest counts it skipped."""


def journey(fn):
    JOURNEYS[fn.__name__] = fn
    return fn


class Journey:
    """What one journey works with: the session, one program folder, and the
    options it was run with."""

    def __init__(self, session, options):
        self.s = session
        self.options = options
        self.program = None
        self.cleanups = []  # run when the journey ends, last first

    def new_program(self, wrapper=None, extra_env=None, folder=None):
        log = os.path.join(self.s.dir, "memcheck") if self.options.memcheck else None
        self.program = Program(self.s, self.options.program, wrapper, extra_env, log, folder)
        return self.program

    def finish(self):
        """Every journey ends the way a user ends the program, with Sair, and
        the program must end cleanly."""
        if self.program is not None and self.program.alive():
            self.program.quit()


# ---- small checks shared by the journeys ---------------------------------------

def seconds_between(start, end):
    """Every HH:MM:SS text from start to end, both included."""
    texts = set()
    moment = start.replace(microsecond=0)
    while moment <= end:
        texts.add(moment.strftime("%H:%M:%S"))
        moment += datetime.timedelta(seconds=1)
    return texts


def config_value(program, section, key):
    section_now = None
    for line in program.read_bytes("version.cfg").decode("cp1252").split("\r\n"):
        if line.startswith("["):
            section_now = line.strip("[]")
        elif section_now == section and line.startswith(key + "="):
            return line[len(key) + 1:]
    return None


def set_config_value(program, section, key, value):
    """Edits version.cfg from outside the program, as a user with a text editor."""
    lines = program.read_bytes("version.cfg").decode("cp1252").split("\r\n")
    start = lines.index(f"[{section}]")
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[") or not lines[i]), len(lines))
    for i in range(start + 1, end):
        if lines[i].startswith(key + "="):
            lines[i] = f"{key}={value}"
            break
    else:
        lines.insert(end, f"{key}={value}")
    program.write_bytes("version.cfg", "\r\n".join(lines).encode("cp1252"))


def edit_text(program, edit, text):
    """Clicks into an edit, selects what it holds and types over it."""
    program.click(edit)
    Deadline.wait("the edit to take the focus", lambda: edit.has("focused"))
    program.s.key("ctrl+a")
    program.s.type_text(text)
    Deadline.wait(f"{text!r} in the edit", lambda: edit.text() == text)


def event_fields(form):
    """The edits of the event window in reading order: day, month, year,
    title, hour, minute."""
    return sorted(form.find_all(role="text", showing=True), key=lambda n: (n.extents()[1], n.extents()[0]))


def lock(program, answer=None):
    """Vida > Super Bloqueio > Bloquear; the "Verificação" box is confirmed as
    it opens (580vqm) or with `answer` typed in."""
    program.menu("Vida", "Super Bloqueio", "Bloquear")
    if answer is None:
        box = program.box("Verificação")
        check("Digite a senha atual:" in box.labels(), f"prompt of the lock box: {box.labels()!r}")
        check_equal(box.find(role="text").text(), "580vqm", "initial text of the lock box")
        program.press_ok(box)
    else:
        program.answer("Verificação", "Digite a senha atual:", "580vqm", answer)


# Where the password edit lands on a 1366 x 768 primary screen: the panel of
# 394 x 82 centred at (486, 343), the edit at (8, 40) inside it.
PANEL_ON_1366x768 = (486, 343, 394, 82)
EDIT_ON_1366x768 = (494, 383, 377, 26)


def check_owned(program, title):
    """A window of the program other than the main one belongs to the main
    window (WM_TRANSIENT_FOR) and stays out of the task bar and the pager, so
    the program has one entry there."""
    s = program.s
    window = Deadline.wait(f"the window {title!r} on screen", lambda: s.mapped_windows(title))[0]
    main = s.mapped_windows(MAIN_TITLE)
    owner = re.search(r"window id # (0x[0-9a-f]+)", s.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"]))
    check(owner and [int(owner.group(1), 16)] == main, f"{title!r} is not owned by the main window {main}")
    state = s.net_wm_state(window)
    check("_NET_WM_STATE_SKIP_TASKBAR" in state and "_NET_WM_STATE_SKIP_PAGER" in state,
          f"{title!r} has a task-bar or pager entry: {state.strip()}")


def lock_in_place(s, window, within=10.0):
    """The lock window covers the whole primary screen, panels included,
    above every other window, and holds the keyboard focus."""
    Deadline.wait("the lock window on screen", lambda: window in s.mapped_windows(LOCK_TITLE), within, 0.01)
    Deadline.wait("the lock to cover the screen", lambda: s.geometry(window) == (0, 0, *s.screen_size()), within, 0.01)
    Deadline.wait("the lock to be the topmost window", lambda: s.screen_stacking()[-1] == window, within, 0.01)
    Deadline.wait("the lock to hold the keyboard focus", lambda: s.input_focus() == window, within, 0.01)


def lock_window(program):
    """The lock: out of the window manager's hands, in place (lock_in_place),
    and its password edit, centred on the screen, holds the focus."""
    s = program.s
    windows = Deadline.wait("the lock window on screen", lambda: s.mapped_windows(LOCK_TITLE))
    check_equal(len(windows), 1, "lock windows on screen")
    window = windows[0]
    check(s.unmanaged(window), "the lock window is in the window manager's hands")
    lock_in_place(s, window)
    shown = program.window(LOCK_TITLE)
    check("DIGITE A SENHA:" in shown.labels(), f"lock window labels: {shown.labels()!r}")
    edit = shown.find(role="password text")
    Deadline.wait("the password edit to take the focus", lambda: edit.has("focused") and edit.has("enabled"))
    check_equal(edit.extents(), EDIT_ON_1366x768, "the password edit's place")
    check(not program.main_window().has("enabled"), "the main window takes input while locked")
    return window


def check_covered(s, what):
    """Nothing of the desktop shows: the primary screen is white but for the
    password panel."""
    import numpy
    width, height = s.screen_size()
    screen = s.pixels(0, 0, width, height).copy()
    x, y, w, h = PANEL_ON_1366x768
    screen[y:y + h, x:x + w] = 255
    uncovered = numpy.argwhere((screen != 255).any(axis=2))
    if len(uncovered):
        shot = os.path.join(tempfile.gettempdir(), "orvane-uncovered.png")
        s.screenshot(shot)
        row, column = uncovered[0]
        raise AssertionError(f"{what}: {len(uncovered)} pixels of the desktop show, the first at "
                             f"({column}, {row}); the screen is in {shot}")


def type_password(program, password):
    """Types into the lock's password edit, which holds the focus, and presses Enter."""
    program.s.type_text(password)
    program.s.key("Return")


def unlocked(program):
    Deadline.wait("the lock window to go", lambda: not program.s.mapped_windows(LOCK_TITLE))
    main = program.main_window()
    Deadline.wait("the main window to take input again", lambda: main.has("enabled"))
    # The main window works: its button answers.
    program.click(main.find(role="push button", name="Ainda não"))
    program.expect_message("Programa ainda em fase: 1.0.0")


def change_password(program, current, new):
    program.menu("Vida", "Super Bloqueio", "Alterar Senha")
    program.answer("PASSWORD", "Digite a sua senha ATUAL:", "", current)
    program.answer("PASSWORD", "Digite a sua NOVA senha:", "", new)


# ---- the journeys --------------------------------------------------------------

@journey
def first_start(j):
    """A first start writes the settings file and the event folder, shows the
    main window with its two log lines, and "Sair" ends the program."""
    p = j.new_program()
    before = datetime.datetime.now()
    main = p.start()
    after = datetime.datetime.now()

    check_equal(main.name, MAIN_TITLE, "main window caption")
    check_equal(p.read_bytes("version.cfg"), FIRST_RUN_CFG, "version.cfg after a first start")
    check(os.path.isdir(p.path("src")), "the src folder is missing")
    check_equal(os.listdir(p.path("src")), [], "content of the new src folder")

    lines = p.log_lines()
    check_equal(len(lines), 2, f"number of log lines in {lines!r}")
    first = re.fullmatch(STAMP + r"> Carregando módulos\.", lines[0])
    second = re.fullmatch(STAMP + r"> Módulos carregados\.", lines[1])
    check(first and second, f"start-up log lines: {lines!r}")
    check_equal(second.group(1), first.group(1), "time stamp of the second log line")
    check(first.group(1) in seconds_between(before, after),
          f"log time {first.group(1)} is not the time of the start ({before:%H:%M:%S} to {after:%H:%M:%S})")

    check_equal(p.status_panels()[:3], ["Seu Signo:", "NULL", "Fase: 1.0.0"], "status bar panels")
    Deadline.wait("the running date and time in the status bar",
                  lambda: re.fullmatch(r"\d\d/\d\d/\d{4} \| \d\d:\d\d:\d\d", p.status_panels()[3]))

    # Sair: the window goes at once, the program a second later.
    p.menu("Vida", "Sair")
    clicked = time.monotonic()
    Deadline.wait("the main window to be hidden", lambda: not p.s.mapped_windows(MAIN_TITLE), 0.9)
    p.wait_exit(5)
    elapsed = time.monotonic() - clicked
    check(elapsed >= 0.9, f"the program ended {elapsed:.2f} s after Sair, before its one-second pause")


@journey
def alarm(j):
    """An alarm sounds at its minute: the clock is set by libfaketime shortly
    before 07:30, the alarm is added through its panel, and the ALERTA! box
    comes up one second after 07:30:00 plus the three tones."""
    start = "2026-01-01 07:29:47" if not j.options.memcheck else "2026-01-01 07:29:20"
    p = j.new_program(wrapper=["faketime", "-f", "@" + start],
                      extra_env={"FAKETIME_DONT_FAKE_MONOTONIC": "1"})
    main = p.start()
    clock = lambda: p.status_panels()[3]
    Deadline.wait("the faked clock in the status bar", lambda: clock().startswith("01/01/2026 | 07:29:"))

    p.menu("Vida", "Novo Alarme")
    panel = Deadline.wait("the alarm panel", lambda: main.find(role="label", name="Escolha o horário:"))
    hour, minute = sorted(main.find_all(role="combo box", showing=True), key=lambda n: n.extents()[0])
    check_equal((hour.name, hour.find(role="text").text(), minute.name, minute.find(role="text").text()),
                ("Horas", "00", "Minutos", "00"), "the alarm boxes when the panel opens")
    edit_text(p, hour.find(role="text"), "07")
    edit_text(p, minute.find(role="text"), "30")
    p.click(main.find(role="push button", name="Adicionar"))
    Deadline.wait("the panel to close", lambda: not panel.has("showing"))
    check_equal(p.alarm_lines(), ["07:30:00"], "alarm list")
    check(clock() < "01/01/2026 | 07:29:58", f"too late to wait for 07:30 ({clock()!r})")

    # Nothing sounds before the minute; the box comes up a second into it,
    # after 600 ms of tones. While waiting, the seconds turning over in the
    # status bar tie the faked clock to this process's clock: each turn, seen
    # at most a tick (250 ms) and a poll late, bounds the faked time from
    # below, which times the box's coming to within about a third of a second.
    def seconds_of(text):
        h, m, sec = (int(x) for x in text.split(" | ")[1].split(":"))
        return h * 3600 + m * 60 + sec

    def alert_box():
        app = p.app()
        for w in app.children() if app else []:
            if w.role == "alert" and w.has("showing"):
                return w
        return None

    recording = j.s.record() if j.s.sound else None
    offset = None  # faked seconds minus time.monotonic(), a lower bound
    shown = clock()
    limit = time.monotonic() + 40 * Deadline.scale
    while True:
        check(time.monotonic() < limit, f"no ALERTA! box by {shown!r}")
        try:
            box = alert_box()
            now = time.monotonic()
            if box is not None:
                break
            text = clock()
            now = time.monotonic()
        except Exception:  # the tree changes as the box comes up
            continue
        if text != shown:
            shown = text
            offset = max(offset if offset is not None else -1e18, seconds_of(text) - now)
        time.sleep(0.02)
    check(offset is not None, "the status bar clock did not run before the alarm")
    after_minute = now + offset - seconds_of("x | 07:30:00")
    check_equal(box.name, APP_TITLE, "caption of the alarm box")
    check("ALERTA!" in box.labels(), f"alarm box says {box.labels()!r}")
    print(f"  the ALERTA! box came up about {after_minute:.2f} s after 07:30:00", flush=True)
    earliest, latest = (1.2, 3.5) if not j.options.memcheck else (1.0, 60.0)
    check(earliest <= after_minute <= latest,
          f"the alarm box came up about {after_minute:.2f} s after 07:30:00, "
          f"not a second after it plus the tones")
    p.press_ok(box)
    check_equal(p.alarm_lines(), ["07:30:00"], "alarm list after the alert")
    Deadline.wait("the main window to be active again", lambda: main.has("active"))
    if recording is not None:
        check_tones_heard(recording, [(1000, 200), (600, 200), (300, 200), (2000, 300)])


def check_tones_heard(recording, expected):
    """The sound server played these tones, in this order, each at its pitch
    (within 1 %) and for its length (within 10 ms)."""
    import analysis
    from pulse import RATE
    time.sleep(0.5)  # the last tone has ended, but may still be on its way
    samples, _ = recording.finish()
    heard = [(t.hz, (t.end - t.start) * 1000 / RATE) for t in analysis.tones(samples, RATE)]
    described = ", ".join(f"{hz:.1f} Hz {ms:.0f} ms" if hz else f"? {ms:.0f} ms" for hz, ms in heard)
    check_equal(len(heard), len(expected), f"number of tones heard ({described})")
    for (hz, ms), (heard_hz, heard_ms) in zip(expected, heard):
        check(heard_hz is not None and abs(heard_hz - hz) <= 0.01 * hz and abs(heard_ms - ms) <= 10,
              f"{hz} Hz for {ms} ms was heard as {described}")
    print(f"  tones heard: {described}", flush=True)


@journey
def sign_change(j):
    """Datas > Trocar asks for the birth month and day, shows the sign, stores
    it, and the next start shows it again."""
    p = j.new_program()
    p.start()
    p.menu("Vida", "Datas", "Trocar")
    p.answer("INFO", "Qual o seu mês de Nascimento? (Ex. 04(Abril))", "04", "08")
    p.answer("INFO", "Qual o seu dia de Nascimento? (Ex. 24)", "24", "24")
    Deadline.wait("the sign in the status bar", lambda: p.status_panels()[1] == "Virgem")
    check_equal(p.read_bytes("version.cfg"),
                FIRST_RUN_CFG.replace(b"Day=15", b"Day=24").replace(b"Month=10", b"Month=8")
                .replace(b"N=0", b"N=6"),
                "version.cfg after Trocar")

    p.quit()
    p.start()
    check_equal(p.status_panels()[:2], ["Seu Signo:", "Virgem"], "sign shown at the next start")
    check_equal(p.log_lines()[1][8:], "> Módulos carregados.", "second start-up line")


@journey
def event_recorded(j):
    """Novo Avento records an event in src as Windows-1252 text, closes and
    gives the main window back; the same title is refused the second time."""
    p = j.new_program()
    main = p.start()
    p.menu("Vida", "Novo Avento [OFF]")
    form = p.window("Novo Evento")
    Deadline.wait("the main window to stop taking input", lambda: not main.has("enabled"))
    check_owned(p, "Novo Evento")
    fields = event_fields(form)
    check_equal([f.text() for f in fields], ["15", "OUT", "2013", "Evento", "23", "59"],
                "fields of a new event after a first start")
    edit_text(p, fields[3], "Reunião de Família")
    p.click(form.find(role="push button", name="Adicionar Evento"))
    p.expect_message("Registrado!")
    Deadline.wait("the event window to close", lambda: not form.has("showing"))
    Deadline.wait("the main window to take input again", lambda: main.has("enabled"))

    check_equal(os.listdir(p.path("src")), ["reuniaodefamilia.eve"], "files in src")
    recorded = p.read_bytes("src", "reuniaodefamilia.eve")
    check_equal(recorded,
                b"[Data]\r\nDia=15\r\nM\xeas=OUT\r\nAno=2013\r\nHoraH=23\r\nHoraM=59\r\n"
                b"[BASE]\r\nTitulo=Reuni\xe3o de Fam\xedlia\r\n",
                "event file")

    # Opened again, the window still holds the title; adding it again is refused.
    p.menu("Vida", "Novo Avento [OFF]")
    form = p.window("Novo Evento")
    check_equal(event_fields(form)[3].text(), "Reunião de Família", "title kept between openings")
    p.click(form.find(role="push button", name="Adicionar Evento"))
    p.expect_message("O evento já está registrado.")
    check(form.has("showing"), "the event window closed after a refused add")
    check_equal(os.listdir(p.path("src")), ["reuniaodefamilia.eve"], "files in src after the refused add")
    check_equal(p.read_bytes("src", "reuniaodefamilia.eve"), recorded, "event file after the refused add")

    # Its close box gives the main window back.
    # The event window itself still closes on the window manager's request.
    j.s.close_request("Novo Evento")
    Deadline.wait("the event window to close", lambda: not form.has("showing"))
    Deadline.wait("the main window to take input again", lambda: main.has("enabled"))


@journey
def screen_lock(j):
    """Bloquear covers the screen; a wrong password is refused, the right one
    and Enter give the desktop back."""
    p = j.new_program()
    p.start()
    lock(p)
    lock_window(p)

    type_password(p, "580VQM")
    p.expect_message("ERRO: SENHA INCORRETA!")
    lock_window(p)

    type_password(p, "580vqm")
    unlocked(p)


@journey
def password_change(j):
    """Alterar Senha stores the new password; after a restart the old one no
    longer locks and the new one locks and unlocks."""
    p = j.new_program()
    p.start()
    change_password(p, "580vqm", "Sol2024")
    check_equal(config_value(p, "Personal", "Pass"), "Sol2024", "stored password")
    # A successful change says nothing: no box follows the two questions.
    Deadline.wait("the main window to be active again", lambda: p.main_window().has("active"))
    settle = time.monotonic() + 1.0 * Deadline.scale
    while time.monotonic() < settle:
        check_equal(p.windows(), [("frame", MAIN_TITLE)], "windows after the change")
        time.sleep(0.1)

    p.quit()
    p.start()
    check_equal(config_value(p, "Personal", "Pass"), "Sol2024", "stored password after a restart")
    lock(p)
    p.expect_message("ERRO: SENHA INCORRETA!")
    check(not p.s.mapped_windows(LOCK_TITLE), "the old password locked the screen")

    lock(p, answer="Sol2024")
    lock_window(p)
    type_password(p, "580vqm")
    p.expect_message("ERRO: SENHA INCORRETA!")
    lock_window(p)
    type_password(p, "Sol2024")
    unlocked(p)


# ---- what the user stored survives: full disks, foreign folder names, UTF-16 ---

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


# ---- the lock on a desktop: a panel, a window manager, other programs ----------

def still_locked(program, shield, settle=0.5):
    """After `settle` seconds the program runs, the lock is up, on top and
    focused, and the main window is still there, disabled."""
    time.sleep(settle)
    check(program.alive(), f"the program ended (exit code {program.proc.returncode})")
    check_equal(program.s.mapped_windows(LOCK_TITLE), [shield], "lock windows on screen")
    lock_in_place(program.s, shield, 1.0)
    check_equal(len(program.s.mapped_windows(MAIN_TITLE)), 1, "main windows on screen")
    check(not program.main_window().has("enabled"), "the main window takes input while locked")


def another_program(s, geometry="200x80+1150+60"):
    """A window of another program, shown and made the active one."""
    proc = s._spawn(["xmessage", "-geometry", geometry, "outra janela"], s.env)
    window = Deadline.wait("the other program's window",
                           lambda: s.run(["xdotool", "search", "--onlyvisible", "--class", "Xmessage"]).split())
    window = int(window[0])
    return proc, window


def activate(s, window):
    s.run(["xdotool", "windowactivate", str(window)])


def unlock_and_quit_by_close_box(program):
    type_password(program, "580vqm")
    unlocked(program)
    # The enabled main window's close box still ends the program.
    main = program.main_window()
    Deadline.wait("the main window to be active", lambda: main.has("active"))
    program.s.key("alt+F4")
    program.wait_exit(10)


@journey
def lock_close_requests(j):
    """A close request from the window manager (a task bar's "close") to the
    disabled main window is refused while the new-event window is open and
    while locked; so is one to the lock itself. The panel stays under the
    lock."""
    p = j.new_program()
    panel = j.s.add_panel(40)
    main = p.start()
    check_equal(j.s.work_area(), (0, 40, 1366, 728), "work area left by the panel")

    p.menu("Vida", "Novo Avento [OFF]")
    form = p.window("Novo Evento")
    Deadline.wait("the main window to stop taking input", lambda: not main.has("enabled"))
    j.s.close_request(MAIN_TITLE)
    time.sleep(0.5)
    check(p.alive(), "a close request to the disabled main window ended the program")
    check(form.has("showing") and not main.has("enabled"), "the windows changed after the refused close")
    # The event window itself still closes on the window manager's request.
    j.s.close_request("Novo Evento")
    Deadline.wait("the main window to take input again", lambda: main.has("enabled"))

    lock(p)
    shield = lock_window(p)
    stack = j.s.screen_stacking()
    check(stack.index(shield) > stack.index(j.s.top_level(panel)), "the panel is above the lock")
    j.s.close_request(MAIN_TITLE)
    still_locked(p, shield)
    j.s.run(["wmctrl", "-i", "-c", hex(shield)])
    still_locked(p, shield)
    unlock_and_quit_by_close_box(p)


def locked_beside_another_program(j):
    """A desktop with a panel and another program's window, and the lock on:
    the program, that other program and its window, and the lock window."""
    p = j.new_program()
    j.s.add_panel(40)
    p.start()
    other, other_window = another_program(j.s)
    lock(p)
    return p, other, other_window, lock_window(p)


@journey
def lock_keys(j):
    """The window manager's keys do nothing while locked: Alt+Tab, then
    Alt+F4 at once, and each alone. Another program's window stays under
    the lock and loses the focus to it within a tick; Shift+Enter does not
    submit."""
    p, other, other_window, shield = locked_beside_another_program(j)

    # Alt+Tab would activate the disabled main window, and Alt+F4 close it.
    j.s.key("alt+Tab", "alt+F4")
    still_locked(p, shield)
    j.s.key("alt+Tab")
    still_locked(p, shield)
    j.s.key("alt+F4")
    still_locked(p, shield)

    activate(j.s, other_window)
    t0 = time.monotonic()
    lock_in_place(j.s, shield, 2.0)
    back = time.monotonic() - t0
    print(f"  the lock was on top and focused again {back * 1000:.0f} ms after another window was activated",
          flush=True)
    check(back <= 0.3 + 0.2 or j.options.memcheck, f"the lock took the focus back after {back * 1000:.0f} ms")

    p.s.type_text("580vqm")
    p.s.key("shift+Return")
    time.sleep(0.5)
    check_equal(j.s.mapped_windows(LOCK_TITLE), [shield], "lock windows after Shift+Enter")
    p.s.key("Return")
    unlocked(p)
    other.terminate()


def wrong_password_box(p, shield):
    """Types a wrong password: the box says so, in front of the lock and
    holding the keyboard focus. Returns the box's window."""
    type_password(p, "580vqM")
    box, texts = p.message()
    check("ERRO: SENHA INCORRETA!" in texts, f"the box says {texts!r}")
    box_window = Deadline.wait("the box on screen", lambda: p.s.mapped_windows(APP_TITLE))[0]
    box_in_front(p.s, box_window, shield, 2.0)
    return box_window


def box_in_front(s, box_window, shield, within):
    """A box of the program is above the lock, above everything, and holds
    the keyboard focus."""
    Deadline.wait("the box to be in front of the lock",
                  lambda: s.screen_stacking()[-1] == s.top_level(box_window), within, 0.01)
    Deadline.wait("the box to hold the keyboard focus", lambda: s.input_focus() == box_window, within, 0.01)


@journey
def lock_box_focus(j):
    """A wrong password's box comes up in front of the lock and keeps the
    keyboard; when another program's window is activated meanwhile, the box
    is active again within a tick; once dismissed, the lock has the keyboard."""
    p, other, other_window, shield = locked_beside_another_program(j)

    box_window = wrong_password_box(p, shield)
    time.sleep(0.7)  # two refocus ticks
    box_in_front(j.s, box_window, shield, 0.1)

    activate(j.s, other_window)
    t0 = time.monotonic()
    box_in_front(j.s, box_window, shield, 2.0)
    back = time.monotonic() - t0
    print(f"  the box was in front and focused again {back * 1000:.0f} ms after another window was activated",
          flush=True)
    check(back <= 0.3 + 0.2 or j.options.memcheck, f"the box took the focus back after {back * 1000:.0f} ms")
    # The keyboard is the box's: Enter presses its OK.
    p.s.key("Return")
    Deadline.wait("the box to close", lambda: not j.s.mapped_windows(APP_TITLE))
    lock_window(p)
    type_password(p, "580vqm")
    unlocked(p)
    other.terminate()


@journey
def lock_two_screens(j):
    """With a second screen, a white window covers it above everything while
    locked, takes no focus, and goes with the lock; the password stays on
    the primary screen."""
    p = j.new_program()
    p.start()
    screens = j.s.run(["xrandr", "--listmonitors"])
    check("Monitors: 2" in screens, f"two screens expected: {screens!r}")
    other, other_window = another_program(j.s, "300x100+1500+80")
    lock(p)
    shield = lock_window(p)
    covers = Deadline.wait("a cover on the second screen",
                           lambda: [w for w in j.s.windows_of(p.proc.pid)
                                    if j.s.geometry(w) == (1366, 0, 1024, 768)])
    check_equal(len(covers), 1, "covers of the second screen")
    cover = covers[0]
    check(j.s.unmanaged(cover), "the cover is in the window manager's hands")
    stack = j.s.screen_stacking()
    check(stack.index(cover) > stack.index(j.s.top_level(other_window)),
          f"the other window is above the cover: {stack}")
    pixel = j.s.run(["import", "-window", "root", "-crop", "1x1+1800+400", "-depth", "8", "txt:-"])
    check("#FFFFFF" in pixel.upper(), f"the second screen is not white: {pixel!r}")

    # A click on the second screen takes nothing from the lock.
    j.s.click_at(1600, 300)
    still_locked(p, shield)
    type_password(p, "580vqm")
    unlocked(p)
    Deadline.wait("the cover to go", lambda: cover not in j.s.windows_of(p.proc.pid))
    other.terminate()


def intruder(s):
    """Another program's window that no window manager manages, mapped over
    the whole screen: what X lets any program of the same user do."""
    from Xlib import X
    d = s._x()
    screen = d.screen()
    width, height = s.screen_size()
    window = screen.root.create_window(0, 0, width, height, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
                                       background_pixel=screen.black_pixel, override_redirect=True)
    window.map()
    window.configure(stack_mode=X.Above)
    d.sync()
    return window


def comes_back(j, shield, what, act):
    """Does something to the lock (or around it); the lock is back in place,
    covering the desktop, within a second."""
    act()
    t0 = time.monotonic()
    lock_in_place(j.s, shield, 1.0 * Deadline.scale)
    back = time.monotonic() - t0
    check_covered(j.s, f"after {what}")
    j.lock_returns.append((what, back))


def lock_on_desktop(j):
    """On this window manager, with a panel and another program's window
    active: every lock covers the screen, focused within a second; whatever
    another program asks of the window manager about the lock or the main
    window, the lock is back within a second; a wrong password's box is in
    front, and the right password then unlocks, leaving the main window as
    it was."""
    p = j.new_program()
    j.s.add_panel(40, wait=False)
    p.start()
    main_window = j.s.mapped_windows(MAIN_TITLE)[0]
    other, other_window = another_program(j.s)
    activate(j.s, other_window)
    j.lock_returns = []
    for attempt in ("first", "second"):
        activate(j.s, other_window)
        lock(p)
        t0 = time.monotonic()
        shield = lock_window(p)
        check(time.monotonic() - t0 <= 1.0 * Deadline.scale, f"the {attempt} lock took {time.monotonic() - t0:.1f} s")
        check_covered(j.s, f"the {attempt} lock")
        if attempt == "first":
            type_password(p, "580vqm")
            unlocked(p)

    ask = j.s.ask_window_manager
    comes_back(j, shield, "minimise", lambda: j.s.run(["xdotool", "windowminimize", str(shield)]))
    comes_back(j, shield, "hide", lambda: ask(shield, "-b", "add,hidden"))
    comes_back(j, shield, "another desktop", lambda: ask(shield, "-t", "1"))
    comes_back(j, shield, "unmap", lambda: j.s.run(["xdotool", "windowunmap", str(shield)]))
    comes_back(j, shield, "not full screen", lambda: ask(shield, "-b", "remove,fullscreen"))
    comes_back(j, shield, "below", lambda: ask(shield, "-b", "add,below"))
    comes_back(j, shield, "move", lambda: j.s.run(["xdotool", "windowmove", str(shield), "100", "100"]))
    comes_back(j, shield, "another window above", lambda: (ask(other_window, "-b", "add,above"),
                                                            activate(j.s, other_window)))
    comes_back(j, shield, "main window minimised", lambda: j.s.run(["xdotool", "windowminimize", str(main_window)]))
    comes_back(j, shield, "main window below", lambda: ask(main_window, "-b", "add,below"))
    j.s.run(["xdotool", "windowactivate", str(main_window)])
    ask(main_window, "-b", "remove,below")
    stranger = intruder(j.s)
    comes_back(j, shield, "an unmanaged window above", lambda: None)
    stranger.destroy()
    for what, back in j.lock_returns:
        print(f"  {what}: back in {back * 1000:.0f} ms", flush=True)

    box_window = wrong_password_box(p, shield)
    p.s.key("Return")
    Deadline.wait("the box to close", lambda: not j.s.mapped_windows(APP_TITLE))
    lock_in_place(j.s, shield, 1.0 * Deadline.scale)
    check(box_window not in j.s.screen_stacking(), "the box is still on screen")
    type_password(p, "580vqm")
    unlocked(p)
    check("_NET_WM_STATE_BELOW" not in j.s.net_wm_state(main_window), "the main window stays below after the lock")
    other.terminate()


LOCK_MATRIX = ("openbox", "xfwm4", "metacity", "fluxbox", "i3", "icewm", "awesome")
for _wm in LOCK_MATRIX:
    JOURNEYS[f"lock_on_{_wm}"] = lock_on_desktop

TWO_SCREENS = dict(screen="2390x768x24", monitors=[(1366, 768, 0, 0), (1024, 768, 1366, 0)])
JOURNEYS["lock_two_screens_xfwm4"] = lock_two_screens
SESSIONS = {"lock_two_screens": TWO_SCREENS, "lock_two_screens_xfwm4": dict(TWO_SCREENS, wm="xfwm4"),
            **{f"lock_on_{wm}": dict(wm=wm if wm != "openbox" else True) for wm in LOCK_MATRIX}}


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


# ---- every desktop -------------------------------------------------------------

def luminance(rgb):
    """Relative luminance of an sRGB colour, 0 (black) to 1 (white)."""
    def linear(c):
        c = c / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(float(c)) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def text_contrast(session, rect):
    """How well the text in `rect` stands out: the contrast ratio between
    the rectangle's commonest colour (its background) and the colour that
    differs most from it (the text's ink)."""
    x, y, width, height = rect
    colours = session.pixels(x, y, width, height).reshape(-1, 3)
    values, counts = __import__("numpy").unique(colours, axis=0, return_counts=True)
    background = luminance(values[counts.argmax()])
    ink = max((luminance(v) for v in values), key=lambda l: abs(l - background))
    light, dark = max(background, ink), min(background, ink)
    return (light + 0.05) / (dark + 0.05)


def inside(rect, margin=2):
    x, y, width, height = rect
    return x + margin, y + margin, width - 2 * margin, height - 2 * margin


def check_readable(session, what, rect, least=4.5):
    ratio = text_contrast(session, rect)
    check(ratio >= least, f"{what} at {rect} has a contrast of {ratio:.2f}:1")


def check_every_text_readable(j, p):
    """The status bar, the panels' captions, the alarm panel, the new-event
    window, a menu and an error box: every text dark on its background."""
    main = p.main_window()
    bar = main.find(role="status bar")
    for label in bar.find_all(role="label", showing=True):
        check_readable(j.s, f"the status bar's {label.name!r}", inside(label.extents(), 1))
    for caption in ("Alarmes", "Publicidade"):
        x, y, width, _ = main.find(role="panel", name=caption).extents()
        check_readable(j.s, f"the caption {caption!r}", (x, y, width, 14))

    p.menu("Vida", "Novo Alarme")
    prompt = Deadline.wait("the alarm panel", lambda: main.find(role="label", name="Escolha o horário:"))
    check_readable(j.s, "the alarm panel's prompt", prompt.extents())
    for combo in main.find_all(role="combo box", showing=True):
        check_readable(j.s, f"the alarm panel's {combo.name!r}", inside(combo.extents()))
    p.click(main.find(role="push button", name="Cancelar"))

    p.menu("Vida", "Novo Avento [OFF]")
    form = p.window("Novo Evento")
    for label in ("Data:", "Título:", "Horário:"):
        check_readable(j.s, f"the label {label!r}", form.find(role="label", name=label).extents())
    for field in event_fields(form):
        check_readable(j.s, f"the text {field.text()!r}", inside(field.extents()))
    j.s.close_request("Novo Evento")
    Deadline.wait("the event window to close", lambda: not form.has("showing"))

    owner = p.main_window()
    bar = owner.find(role="menu bar")
    p.click(bar.find(role="menu item", name="Vida"))
    item = Deadline.wait("the menu item 'Sair'", lambda: p._placed_item("Sair"))
    check_readable(j.s, "the menu item 'Sair'", item.extents())
    j.s.key("Escape")

    p.menu("Atualizações", "Procurar")
    box, texts = p.message()
    for label in box.find_all(role="label", showing=True):
        if label.name:
            check_readable(j.s, f"the error box's {label.name!r}", label.extents())
    p.press_ok(box)


def theme_plugin(name):
    folder = subprocess.run(["qtpaths6", "--plugin-dir"], capture_output=True, text=True).stdout.strip()
    if not os.path.exists(os.path.join(folder, "platformthemes", f"lib{name}.so")):
        raise JourneySkipped(f"Qt's {name} platform theme is not installed")


@journey
def dark_gtk_theme(j):
    """Under GNOME's dark theme, which Qt takes from GTK, every text of the
    program stays dark on its own light background."""
    theme_plugin("qgtk3")
    p = j.new_program(extra_env={"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark"})
    p.start()
    check_every_text_readable(j, p)


@journey
def dark_qt6ct_scheme(j):
    """Under qt6ct's "darker" colour scheme the same."""
    theme_plugin("qt6ct")
    config = tempfile.mkdtemp(prefix="orvane-e2e-config-")
    j.cleanups.append(lambda: shutil.rmtree(config))
    os.mkdir(os.path.join(config, "qt6ct"))
    with open(os.path.join(config, "qt6ct", "qt6ct.conf"), "w") as f:
        f.write("[Appearance]\ncustom_palette=true\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\n"
                "style=Fusion\n")
    p = j.new_program(extra_env={"QT_QPA_PLATFORMTHEME": "qt6ct", "XDG_CONFIG_HOME": config})
    p.start()
    check_every_text_readable(j, p)


def check_in_work_area(s, title, work_area):
    """A window that fits the work area lies wholly in it; a larger one has
    its top-left corner, with its title bar, in it."""
    frame = s.frame_geometry(Deadline.wait(f"the window {title!r} on screen", lambda: s.mapped_windows(title))[0])
    x, y, width, height = frame
    ax, ay, aw, ah = work_area
    check(ax <= x < ax + aw and ay <= y < ay + ah, f"{title!r} at {frame} starts outside the work area {work_area}")
    if width <= aw and height <= ah:
        check(x + width <= ax + aw and y + height <= ay + ah, f"{title!r} at {frame} runs out of the work area {work_area}")
    return frame


@journey
def scaled_screens(j):
    """A laptop screen scaled to 150 % and 200 %, with its panel along the
    bottom: each window opens inside the work area, at the designed size
    scaled."""
    j.s.add_panel(40, bottom=True)
    work_area = j.s.work_area()
    for scale in ("1.5", "2"):
        p = j.new_program(extra_env={"QT_SCALE_FACTOR": scale})
        p.start()
        main = check_in_work_area(j.s, MAIN_TITLE, work_area)
        client = j.s.geometry(j.s.mapped_windows(MAIN_TITLE)[0])
        check_equal(client[2:], (round(779 * float(scale)), round(471 * float(scale))), f"main window's size at {scale}")
        p.menu("Vida", "Novo Avento [OFF]")
        p.window("Novo Evento")
        check_in_work_area(j.s, "Novo Evento", work_area)
        j.s.screenshot(os.path.join(j.options.artifacts, f"scaled-{scale}.png"))
        j.s.close_request("Novo Evento")
        p.menu("Atualizações", "Procurar")
        box, _ = p.message()
        check_in_work_area(j.s, APP_TITLE, work_area)
        p.press_ok(box)
        p.quit()
        print(f"  at {scale}: main window's frame {main} in the work area {work_area}", flush=True)


@journey
def accessible_names(j):
    """A screen reader finds every edit and drop-down box by what it holds,
    the password as a password, and the lists' context menu with its items."""
    p = j.new_program()
    main = p.start()
    p.menu("Vida", "Novo Avento [OFF]")
    form = p.window("Novo Evento")
    named = [(n.role, n.name) for n in form.find_all(showing=True) if n.role in ("text", "combo box") and n.name]
    check_equal(named, [("text", "Dia"), ("combo box", "Mês"), ("combo box", "Ano"), ("text", "Título"),
                        ("text", "Hora"), ("text", "Minuto")], "the new-event window's named fields")
    j.s.close_request("Novo Evento")
    Deadline.wait("the event window to close", lambda: not form.has("showing"))

    p.menu("Vida", "Novo Alarme")
    Deadline.wait("the alarm panel", lambda: main.find(role="label", name="Escolha o horário:"))
    combos = [c.name for c in main.find_all(role="combo box", showing=True)]
    check_equal(combos, ["Horas", "Minutos"], "the alarm panel's drop-down boxes")
    p.click(main.find(role="push button", name="Cancelar"))

    alarms = main.find(role="list")
    x, y, width, height = alarms.extents()
    j.s.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "3"])
    menu = Deadline.wait("the alarms list's menu among the program's windows",
                         lambda: next((w for w in p.app().children() if w.role == "popup menu" and w.has("showing")),
                                      None))
    check_equal([i.name for i in menu.children()], ["Novo", "Remover", "Limpar"], "the alarms list's menu")
    j.s.key("Escape")
    Deadline.wait("the menu to close", lambda: not any(w.role == "popup menu" for w in p.app().children()))

    lock(p)
    lock_window(p)
    password = p.window(LOCK_TITLE).find(role="password text")
    check(password is not None and password.name == "Senha", "the lock's password edit is not a named password field")
    type_password(p, "580vqm")
    unlocked(p)


# ---- running -------------------------------------------------------------------

def keep_artifacts(j, name, folder):
    os.makedirs(folder, exist_ok=True)
    j.s.screenshot(os.path.join(folder, "screen.png"))
    with open(os.path.join(folder, "windows.txt"), "w") as f:
        f.write(j.s.run(["xwininfo", "-root", "-tree"]))
        f.write(j.s.run(["xprop", "-root", "_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST_STACKING"]))
        for proc in j.s.procs:
            state = "running" if proc.poll() is None else f"ended ({proc.returncode})"
            f.write(f"{proc.args[0]}: {state}\n")
            if proc.poll() is None:
                try:
                    with open(f"/proc/{proc.pid}/wchan") as w:
                        f.write(f"  waiting in {w.read()}\n")
                except OSError:
                    pass
    p = j.program
    if p is not None:
        p.kill()
        shutil.copytree(p.folder, os.path.join(folder, "program"), dirs_exist_ok=True)
        for entry in os.listdir(j.s.dir):
            if entry.startswith(("program-output", "memcheck")):
                shutil.copy(os.path.join(j.s.dir, entry), folder)


def run(name, options):
    folder = os.path.join(options.artifacts, name + ("-memcheck" if options.memcheck else ""))
    shutil.rmtree(folder, ignore_errors=True)
    manager = SESSIONS.get(name, {}).get("wm")
    if isinstance(manager, str) and not shutil.which(manager):
        print(f"SKIPPED {name}: the window manager {manager} is not installed", flush=True)
        return None
    session = Session(**SESSIONS.get(name, {}), sound=options.sound, root=options.root)
    j = Journey(session, options)
    began = time.monotonic()
    try:
        session.start()
        JOURNEYS[name](j)
        j.finish()
        print(f"PASS {name} ({time.monotonic() - began:.1f} s)", flush=True)
        if options.memcheck and j.program is not None:
            for line in j.program.memcheck_summaries():
                print(f"  memcheck, {line}", flush=True)
        return True
    except JourneySkipped as why:
        print(f"SKIPPED {name}: {why}", flush=True)
        return None
    except BaseException as error:
        print(f"FAIL {name} ({time.monotonic() - began:.1f} s): {error}", flush=True)
        traceback.print_exc()
        try:
            if session.env:
                keep_artifacts(j, name, folder)
                print(f"  screenshot and program files kept in {folder}", flush=True)
        except Exception as kept:
            print(f"  could not keep the artefacts: {kept}", flush=True)
        if isinstance(error, KeyboardInterrupt):
            raise
        return False
    finally:
        if j.program is not None:
            j.program.kill()
            shutil.rmtree(j.program.folder, ignore_errors=True)
        for cleanup in reversed(j.cleanups):
            cleanup()
        session.stop()


def main():
    # A test runner that gives up on a journey ends it with SIGTERM: clean up
    # the display and the program all the same.
    def stopped(*_):
        raise SystemExit("stopped from outside (SIGTERM)")
    signal.signal(signal.SIGTERM, stopped)
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the built Orvane executable")
    parser.add_argument("--artifacts", required=True, help="where a failing journey leaves its files")
    parser.add_argument("--memcheck", action="store_true", help="run the program under valgrind's memcheck")
    parser.add_argument("--sound", action="store_true",
                        help="a private sound server plays the tones, and the alarm journey checks them")
    parser.add_argument("--root", help="run the program chrooted here (a release folder's check)")
    parser.add_argument("journeys", nargs="*", help=f"any of: {', '.join(JOURNEYS)} (default: all)")
    options = parser.parse_args()
    options.program = os.path.abspath(options.program)
    options.artifacts = os.path.abspath(options.artifacts)
    unknown = [n for n in options.journeys if n not in JOURNEYS]
    if unknown:
        parser.error(f"unknown journeys: {', '.join(unknown)}")
    names = options.journeys or list(JOURNEYS)
    if len(names) > 1:
        # One process per journey: the accessibility library binds itself to
        # the first session's buses.
        failed = []
        for name in names:
            argv = [sys.executable, os.path.abspath(__file__), "--program", options.program,
                    "--artifacts", options.artifacts] + (["--memcheck"] if options.memcheck else []) \
                + (["--sound"] if options.sound else []) + (["--root", options.root] if options.root else []) + [name]
            if subprocess.run(argv).returncode != 0:
                failed.append(name)
        if failed:
            print(f"failed: {', '.join(failed)}", flush=True)
        return 1 if failed else 0
    if options.memcheck:
        Deadline.scale = 6.0
    result = run(names[0], options)
    return 77 if result is None else 0 if result else 1


if __name__ == "__main__":
    sys.exit(main())
