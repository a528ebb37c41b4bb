#!/usr/bin/python3
"""The Windows release of Orvane, end to end under Wine, as a user meets it.

    wine_journey.py --zip Orvane-1.0.0-windows-x86_64.zip --artifacts DIR

Unpacks the release into a fresh folder, prepares a private Wine prefix,
starts Orvane.exe on a private X display with openbox, and goes the way of
the Linux journeys first_start, sign_change, event_recorded and
update_check: the settings file of a first start, Vida > Datas > Trocar with
its two input boxes, Vida > Novo Avento with its labels measured bold on the
screen and an event recorded, the update check against a loopback server
with its download window held open half-way, and Vida > Sair.

The program is driven with the keyboard, and what it shows is followed
through UI Automation, as a Windows screen reader follows it, by
tests/e2e/wine/uia_probe.cpp, which this script cross-compiles and runs under
the same Wine: which windows the program has up (main window, popup menus,
input boxes), their kind, place and keyboard focus.  Wine 8.0 goes no deeper
without freezing the program (see the probe), so the texts inside the
windows are read off the screen with OCR (tests/e2e/wine/screen_text.py,
tesseract with its Portuguese model): the input boxes' prompts and values,
the sign in the status bar, and the log list, all six lines of it, scrolled
with the keyboard.  What the steps leave in version.cfg and bin/info.ini,
and what the server was asked, are checked too.

DIR receives screenshots of the new-event window (wine-new-event.png), the
lock (wine-lock.png, the whole screen), the download window
(wine-download.png) and the main window after the update check
(wine-main-window.png), the pictures last read with OCR (wine-ocr-*.png) and
all that was read (wine-ocr.txt), Wine's output, the last windows read, and
on failure a screenshot of the whole screen.  Exit code 0 when every step
passed.
"""

import argparse
import datetime
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "wine"))

from driver import APP_TITLE, LOCK_TITLE, MAIN_TITLE, Deadline, JourneyFailure, ProgramFolder, Session, check, check_equal  # noqa: E402
from journeys_shared import FIRST_RUN_CFG, seconds_between, set_config_value  # noqa: E402
from journeys_updates import RELEASE  # noqa: E402
from release_server import ReleaseServer  # noqa: E402
import screen_text  # noqa: E402
from screen_text import ANY_TIME  # noqa: E402

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
COMPILER = "x86_64-w64-mingw32-g++-posix"
PROBE_SOURCE = os.path.join(HERE, "wine", "uia_probe.cpp")
KEY_PROBE_SOURCE = os.path.join(HERE, "wine", "key_probe.cpp")
RELEASE_FOLDER = "Orvane-1.0.0-windows-x86_64"

WINE_ENV = {
    "WINEDEBUG": "-all",
    # No offer to install .NET or the HTML engine into the new prefix.
    "WINEDLLOVERRIDES": "mscoree,mshtml=",
    "LANG": "pt_BR.UTF-8",
    "LC_ALL": "pt_BR.UTF-8",
    "LANGUAGE": "pt_BR",
}

# UI Automation control types by number.
WINDOW = 50032
MENU = 50009

INPUT_BOX_TITLE = "INFO"
MONTH_PROMPT = "Qual o seu mês de Nascimento? (Ex. 04(Abril))"
DAY_PROMPT = "Qual o seu dia de Nascimento? (Ex. 24)"
SIGN_CHANGED_CFG = (FIRST_RUN_CFG.replace(b"Day=15", b"Day=24").replace(b"Month=10", b"Month=8")
                    .replace(b"N=0", b"N=6"))

# Where the texts sit in the windows' client areas, in logical pixels (the
# client area on screen is Wine's X window): left, top, right, bottom; a
# negative one counts from the right or the bottom edge.  The main window's
# are taken from its bottom edge, as the menu bar above is as tall as its
# font makes it.
TEXT_PLACES = {
    # The log list inside its frame, without its scroll bar: three lines.
    "log": (1, -59, -16, -20),
    # The status bar's second panel, the sign, inside its border.
    "sign": (82, -17, 228, -2),
    # An input box's prompt, and its edit inside the edit's frame.
    "prompt": (11, 9, -11, 28),
    "value": (14, 32, -14, 50),
}
LOG_LINE_HEIGHT = 13
MAIN_CLIENT_WIDTH = 779  # at 96 dpi; the width on screen gives the scale

# The new-event window, in logical pixels of its client area: its labels
# ("Data:", "Título:", "Horário:"), its title edit and its button.
EVENT_TITLE = "Novo Evento"
LOCK_BOX_TITLE = "Verificação"
DOWNLOAD_TITLE = "Download"
EVENT_LABELS = (8, 8, 52, 120)
EVENT_TITLE_EDIT = (185, 65)
EVENT_BUTTON = (156, 149)
# The mean run of ink along a row of the labels, in pixels: about 1.2 for the
# narrow face in regular weight at 96 dpi, 1.6 and more in bold.
BOLD_STROKE = 1.4
# The event it records: the date of the first start's settings, the
# window's own time, the title typed.
EVENT_FILE = (b"[Data]\r\nDia=15\r\nM\xeas=OUT\r\nAno=2013\r\nHoraH=23\r\nHoraM=59\r\n"
              b"[BASE]\r\nTitulo=Reuniao\r\n")


def log(message):
    print(f"wine-journey: {message}", flush=True)


def windows_path(path):
    """A Linux path as Wine's programs see it (Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    """A private Wine prefix, and the programs run in it on one display."""

    def __init__(self, folder, session, artifacts, dpi=96):
        self.prefix = os.path.join(folder, "prefix")
        self.dpi = dpi
        self.session = session
        self.output_path = os.path.join(artifacts, "wine-output.txt")
        self.program = None

    def env(self, display=True):
        env = dict(self.session.env, **WINE_ENV, WINEPREFIX=self.prefix)
        if not display:
            env.pop("DISPLAY", None)
        return env

    def prepare(self):
        """A fresh prefix; made without a display, so that no window of
        Wine's own comes up while it is being made, and then left to the
        end of its server."""
        done = subprocess.run([WINE, "wineboot", "-i"], env=self.env(display=False),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300 * Deadline.scale)
        check_equal(done.returncode, 0, "exit code of wineboot -i")
        # The server and the desktop process it started know no display; a
        # program started while they last would show its windows nowhere.
        subprocess.run([WINESERVER, "-w"], env=self.env(display=False), capture_output=True,
                       timeout=120 * Deadline.scale)
        check(os.path.isdir(os.path.join(self.prefix, "drive_c", "windows", "system32")), "wineboot left no prefix")
        if self.dpi != 96:
            # The display's scale, as a user sets it in Windows' display settings.
            done = subprocess.run([WINE, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                                   "REG_DWORD", "/d", str(self.dpi), "/f"], env=self.env(display=False),
                                  capture_output=True, timeout=120 * Deadline.scale)
            check_equal(done.returncode, 0, "exit code of reg add LogPixels")
            subprocess.run([WINESERVER, "-w"], env=self.env(display=False), capture_output=True,
                           timeout=120 * Deadline.scale)

    def start(self, exe, cwd):
        out = open(self.output_path, "ab")
        self.program = subprocess.Popen([WINE, exe], env=self.env(), cwd=cwd, stdout=out, stderr=out)
        out.close()
        return self.program

    def alive(self):
        return self.program is not None and self.program.poll() is None

    def run(self, argv, timeout=60):
        return subprocess.run([WINE, *argv], env=self.env(), capture_output=True, timeout=timeout * Deadline.scale)

    def stop(self):
        """Ends every process of the prefix, and the server itself."""
        if not os.path.isdir(self.prefix):
            return
        subprocess.run([WINESERVER, "-k"], env=self.env(display=False), capture_output=True, timeout=60)
        if self.program is not None:
            try:
                self.program.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait()
        # -k leaves the server going down; -w waits until it is gone.
        subprocess.run([WINESERVER, "-w"], env=self.env(display=False), capture_output=True, timeout=60)


class Probe:
    """uia_probe.exe, built once, and what it reads."""

    def __init__(self, folder, wine, artifacts):
        self.exe = os.path.join(folder, "uia_probe.exe")
        self.wine = wine
        self.folder = folder
        self.artifacts = artifacts

    def build(self):
        return subprocess.Popen([COMPILER, "-std=c++20", "-O1", "-municode", "-static", "-Wall", "-Wextra",
                                 "-o", self.exe, PROBE_SOURCE, "-lole32", "-loleaut32"],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def read(self):
        """The shown top-level windows of the program, each with its own
        UI Automation element (none of the elements below it)."""
        check(self.wine.alive(), f"Orvane.exe ended (exit code {self.wine.program.returncode})")
        target = os.path.join(self.folder, "windows.json")
        if os.path.exists(target):
            os.remove(target)
        done = self.wine.run([self.exe, MAIN_TITLE, windows_path(target)])
        if done.returncode == 2:
            return []
        check_equal(done.returncode, 0, f"exit code of uia_probe.exe (output: {done.stdout + done.stderr!r})")
        with open(target, "rb") as f:
            data = f.read()
        with open(os.path.join(self.artifacts, "wine-windows.json"), "wb") as f:
            f.write(data)
        return json.loads(data)["windows"]


class KeyProbe:
    """key_probe.exe, another program at the lock: the keys it sends while
    the lock is up, and what it does to the lock's window."""

    def __init__(self, folder, wine):
        self.exe = os.path.join(folder, "key_probe.exe")
        self.output = os.path.join(folder, "key_probe.json")
        self.wine = wine

    def build(self):
        return subprocess.Popen([COMPILER, "-std=c++20", "-O1", "-municode", "-static", "-Wall", "-Wextra",
                                 "-o", self.exe, KEY_PROBE_SOURCE], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def _run(self, *argv):
        if os.path.exists(self.output):
            os.remove(self.output)
        done = self.wine.run([self.exe, *argv])
        check_equal(done.returncode, 0, f"exit code of key_probe.exe {argv[0]} (output: {done.stdout + done.stderr!r})")
        if not os.path.exists(self.output):
            return None
        with open(self.output, encoding="utf-8") as f:
            return json.load(f)

    def send(self):
        return self._run("send", windows_path(self.output))

    def minimize(self, title):
        self._run("minimize", title)

    def state(self, title):
        return self._run("state", title, windows_path(self.output))


def element(window):
    """A window's own element; a window without one is an error."""
    check(window["tree"] is not None, f"no UI Automation element for the window {window['title']!r}: {window['error']}")
    return window["tree"]


def popup_menus(windows):
    return [w for w in windows if element(w)["type"] == MENU]


def wait_for_menus(probe, count, what):
    """Waits until exactly `count` popup menus are up; returns them."""
    def menus():
        found = popup_menus(probe.read())
        return (found,) if len(found) == count else None

    return Deadline.wait(what, menus, 30)[0]


class Keyboard:
    """Drives the program's menus with the keyboard, as a user who does not
    use the pointer does; the popups that open are followed by the probe."""

    def __init__(self, session, probe):
        self.s = session
        self.probe = probe

    def open_menu(self, index):
        """Opens the `index`-th menu of the menu bar: Alt puts the bar in
        keyboard mode on its first title, Right moves along, Down opens it
        with its first entry chosen.  Returns the popup's window."""
        self.s.key("alt", *["Right"] * index, "Down")
        return wait_for_menus(self.probe, 1, f"menu {index + 1} of the menu bar to open")[0]

    def choose(self, *keys):
        """Moves along the open menus and presses Enter; every menu closes."""
        self.s.key(*keys, "Return")
        wait_for_menus(self.probe, 0, "the menus to close")


class Screen:
    """Reads the texts at TEXT_PLACES in the program's windows off the screen."""

    def __init__(self, session, artifacts):
        self.s = session
        self.reader = screen_text.Reader(artifacts)
        self.scale = 1.0

    def scale_to(self, main_window):
        """Takes the scale of the logical pixels from the main window."""
        self.scale = self.s.geometry(main_window)[2] / MAIN_CLIENT_WIDTH

    def place(self, window, name):
        """Where the text `name` is on the screen: x, y, width, height."""
        x, y, width, height = self.s.geometry(window)
        left, top, right, bottom = (round(v * self.scale) for v in TEXT_PLACES[name])
        left, right = (v if v >= 0 else width + v for v in (left, right))
        top, bottom = (v if v >= 0 else height + v for v in (top, bottom))
        return x + left, y + top, right - left, bottom - top

    def expect(self, window, name, expected, what, label=None, timeout=20):
        """Waits until the text `name` in the window reads as the `expected`
        lines (see screen_text.line_mismatch); returns the lines read.  The
        pictures read are kept under `label` (else `name`)."""
        last = {}

        def reading():
            rgb = self.s.pixels(*self.place(window, name))
            lines, why = self.reader.read(rgb, label or name, len(expected) == 1,
                                          lambda lines: screen_text.lines_mismatch(lines, expected))
            last.update(lines=lines, why=why)
            return None if why else (lines,)

        try:
            return Deadline.wait(what, reading, timeout, interval=0.2)[0]
        except JourneyFailure as failure:
            raise JourneyFailure(f"{failure}; last read {last.get('lines')!r}: {last.get('why')}") from None


def answer_input_box(s, probe, screen, label, prompt, initial, text):
    """Answers the input box that comes up: checks its prompt and the value
    it offers, types `text` over that and confirms with Enter."""
    def focused_box():
        windows = probe.read()
        boxes = [w for w in windows if w["title"] == INPUT_BOX_TITLE]
        return boxes[0] if len(boxes) == 1 and element(boxes[0])["focused"] else None

    box = Deadline.wait(f"an input box {INPUT_BOX_TITLE!r} holding the keyboard focus", focused_box, 30)
    own = element(box)
    check_equal((own["name"], own["type"], own["class"]), (INPUT_BOX_TITLE, WINDOW, "QInputDialog"),
                "the box's name, kind and class")
    shown = s.mapped_windows(INPUT_BOX_TITLE)
    check_equal(len(shown), 1, f"X windows captioned {INPUT_BOX_TITLE!r}")
    screen.expect(shown[0], "prompt", [prompt], f"the box's prompt to read {prompt!r}", f"{label}-prompt")
    # Read until the blinking text cursor is off.
    screen.expect(shown[0], "value", [initial], f"the box's edit to offer {initial!r}", f"{label}-value")
    s.key("ctrl+a")
    s.type_text(text)
    s.key("Return")
    Deadline.wait(f"the box {INPUT_BOX_TITLE!r} to close",
                  lambda: all(w["hwnd"] != box["hwnd"] for w in probe.read()), 30)


def change_sign(s, probe, keys, screen):
    """Vida > Datas > Trocar, answered with August 24th (Virgem)."""
    vida = keys.open_menu(0)
    s.key("Down", "Down", "Down", "Right")  # the fourth entry, Datas
    menus = wait_for_menus(probe, 2, "the submenu Datas to open")
    datas = next(w for w in menus if w["hwnd"] != vida["hwnd"])
    # Opened beside the fourth entry, and as tall as two entries (Signo,
    # Trocar): the one of Super Bloqueio, below, has a separator too.
    x, y, width, height = vida["rect"]
    entry = datas["rect"][3] / 2
    check(abs(datas["rect"][1] - (y + 3 * entry)) <= 2 and datas["rect"][0] >= x + width - 4,
          f"the submenu at {datas['rect']} is not the one of Datas, the fourth entry of Vida at {vida['rect']}")
    keys.choose("Down")  # Trocar, after Signo
    answer_input_box(s, probe, screen, "month", MONTH_PROMPT, "04", "08")
    answer_input_box(s, probe, screen, "day", DAY_PROMPT, "24", "24")
    return vida


def stroke_width(rgb):
    """The mean length of the horizontal runs of dark pixels in a picture of
    dark text on a light ground."""
    dark = rgb.astype(int).sum(axis=2) < 3 * 128
    runs = int((dark[:, 1:] & ~dark[:, :-1]).sum() + dark[:, 0].sum())
    return dark.sum() / runs if runs else 0.0


def open_new_event(session, keys, screen, artifacts):
    """Vida > Novo Avento: the window comes with its labels drawn bold (the
    strokes grow with the scale). Returns its X window."""
    keys.open_menu(0)
    keys.choose()  # Novo Avento, the first entry
    form = Deadline.wait(f"the window {EVENT_TITLE!r}",
                         lambda: (session.mapped_windows(EVENT_TITLE) or [None])[0], 30)
    Deadline.wait("the new-event window to be painted", lambda: drawn(session, form), 30)
    save_window(session, form, os.path.join(artifacts, "wine-new-event.png"))
    x, y, _, _ = session.geometry(form)
    left, top, right, bottom = (round(v * screen.scale) for v in EVENT_LABELS)
    stroke = stroke_width(session.pixels(x + left, y + top, right - left, bottom - top))
    log(f"  the labels' strokes: {stroke:.2f} px at the scale {screen.scale:.2f}")
    check(stroke >= BOLD_STROKE * screen.scale, f"the new-event window's labels are not bold: strokes of {stroke:.2f} px")
    return form


def record_event(session, probe, keys, screen, release, main_window, artifacts):
    """Vida > Novo Avento: the window's labels drawn bold, an event recorded
    with "Registrado!", and then the main window active again."""
    form = open_new_event(session, keys, screen, artifacts)
    x, y, _, _ = session.geometry(form)
    at = lambda v: round(v * screen.scale)  # noqa: E731
    session.click_at(x + at(EVENT_TITLE_EDIT[0]), y + at(EVENT_TITLE_EDIT[1]))
    session.key("ctrl+a")
    session.type_text("Reuniao")
    session.click_at(x + at(EVENT_BUTTON[0]), y + at(EVENT_BUTTON[1]))

    def focused_box():
        boxes = [w for w in probe.read() if w["title"] == APP_TITLE]
        return boxes[0] if len(boxes) == 1 and element(boxes[0])["focused"] else None

    Deadline.wait(f"the box {APP_TITLE!r} holding the keyboard focus", focused_box, 30)
    check(release.holds(EVENT_FILE, "src", "reuniao.eve"), "src/reuniao.eve as recorded")
    session.key("Return")
    # Windows makes the main window the foreground one with the keyboard
    # focus. Wine 8 does not tell the window manager of that activation
    # (no _NET_ACTIVE_WINDOW request), so under openbox the X focus stays
    # where the box left it until a click: Wine's, not the program's.
    def main_focused():
        windows = probe.read()
        return [w["title"] for w in windows] == [MAIN_TITLE] and element(windows[0])["focused"]

    Deadline.wait("the main window alone again, with the keyboard focus", main_focused, 30)
    # A user clicks the main window (its status bar) to type into it again.
    x, y, width, height = screen.place(main_window, "sign")
    session.click_at(x + width // 2, y + height // 2)


def download_window_held(session, artifacts):
    """The download window while the server holds back half of the file:
    its own title and no frame of the window manager's, and the window
    manager's close request refused (the suite tst_download refuses
    Windows' own close under Wine)."""
    window = Deadline.wait("the download window", lambda: (session.mapped_windows(DOWNLOAD_TITLE) or [None])[0], 30)
    Deadline.wait("the download window to be painted", lambda: drawn(session, window), 30)
    save_window(session, window, os.path.join(artifacts, "wine-download.png"))
    check_equal(session.frame_geometry(window), session.geometry(window), "the download window with its frame")
    session.close_request(DOWNLOAD_TITLE)
    time.sleep(1.0 * Deadline.scale)
    check_equal(session.mapped_windows(DOWNLOAD_TITLE), [window], "the download window during its transfer")


def lock_against_another_program(session, probe, keys, key_probe, artifacts):
    """Vida > Super Bloqueio > Bloquear, and another program at the lock:
    the keys it sends from its own window in front never reach that window,
    the lock is in front again within a tick, comes back when minimised,
    and the password still opens it."""
    keys.open_menu(0)
    session.key("Down", "Down", "Down", "Down", "Right")  # the fifth entry, Super Bloqueio
    wait_for_menus(probe, 2, "the submenu Super Bloqueio to open")
    keys.choose("Down")  # Bloquear, after Alterar Senha and the separator

    def focused_box():
        boxes = [w for w in probe.read() if w["title"] == LOCK_BOX_TITLE]
        return boxes[0] if len(boxes) == 1 and element(boxes[0])["focused"] else None

    Deadline.wait(f"the box {LOCK_BOX_TITLE!r} holding the keyboard focus", focused_box, 30)
    session.key("Return")  # the password it offers, the factory one, is right
    Deadline.wait("the lock on screen", lambda: session.mapped_windows(LOCK_TITLE), 30)

    def lock_held():
        state = key_probe.state(LOCK_TITLE)
        return state if state["visible"] and not state["iconic"] and state["topmost"] and state["front"] else None

    Deadline.wait("the lock shown, topmost and in front", lambda: lock_held(), 10)
    session.screenshot(os.path.join(artifacts, "wine-lock.png"))
    sent = key_probe.send()
    log(f"  the other program's window: {sent}")
    check(sent["front"], "the other program's window never came in front of the lock: nothing was tried")
    check(sent["sent"] > 0, "SendInput sent nothing")
    check_equal(sent["received"], 0, "keys that reached the other program's window while locked")
    Deadline.wait("the lock in front again after the other program's window", lambda: lock_held(), 2)

    key_probe.minimize(LOCK_TITLE)
    Deadline.wait("the lock back from being minimised", lambda: lock_held(), 2)
    Deadline.wait("the lock on the X screen again", lambda: session.mapped_windows(LOCK_TITLE), 5)

    # Whatever may have come through meanwhile goes, then the password.
    session.key(*["BackSpace"] * 10)
    session.type_text("580vqm")
    session.key("Return")
    Deadline.wait("the lock to go", lambda: not session.mapped_windows(LOCK_TITLE), 10)
    Deadline.wait("the main window alone again", lambda: [w["title"] for w in probe.read()] == [MAIN_TITLE], 30)


def pictures_at_scale(session, probe, keys, screen, window, artifacts):
    """At another scale, only the pictures: the main window and the
    new-event window, its labels measured bold, closed by its close box."""
    log("pictures of the windows ...")
    save_window(session, window, os.path.join(artifacts, "wine-main-window.png"))
    open_new_event(session, keys, screen, artifacts)
    session.close_request(EVENT_TITLE)
    Deadline.wait("the new-event window to go", lambda: [w["title"] for w in probe.read()] == [MAIN_TITLE], 30)


def quit_program(session, keys, wine):
    """Vida > Sair, and Orvane.exe ends with exit code 0."""
    keys.open_menu(0)
    session.key(*["Down"] * 5, "Return")  # past Datas and Super Bloqueio to Sair
    Deadline.wait("the main window to go", lambda: not session.mapped_windows(MAIN_TITLE), 30)
    try:
        code = wine.program.wait(timeout=30 * Deadline.scale)
    except subprocess.TimeoutExpired:
        raise JourneyFailure("Orvane.exe did not end within 30 s of Sair") from None
    check_equal(code, 0, "exit code of Orvane.exe")


def save_window(session, window, path):
    """A PNG of the window with its frame, cut from the screen."""
    x, y, width, height = session.frame_geometry(window)
    subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", path],
                   env=session.env, capture_output=True, timeout=30, check=True)


def drawn(session, window):
    """Whether the window's client area shows more than one colour (painted)."""
    x, y, width, height = session.geometry(window)
    pixels = session.pixels(x, y, width, height)
    return len({tuple(p) for p in pixels.reshape(-1, 3)[::97]}) > 4


def read_log(s, screen, window, start_times, check_times):
    """The log list after the update check: the two lines of the start and
    the four of the check, no more.  It shows three lines at a time: the
    first three as the check left it, the last three after End, the first
    three again after Home.  Lines 1 to 3 first and 4 to 6 last make six."""
    top = [(ANY_TIME + "> Carregando módulos.", start_times),
           (ANY_TIME + "> Módulos carregados.", start_times),
           (ANY_TIME + "> Informações de atualização:", check_times)]
    bottom = ["Data de Lançamento: 21/10/2013", "Versão: 1.0.1",
              '# Para baixar, vá em "Atualizações > Atualizar" #']
    screen.expect(window, "log", top, "the log's first three lines, as it was left", "log-top")
    # A click on the first line gives the list the keyboard; the pointer
    # then leaves, so that no line is drawn as under it.
    x, y, _, _ = screen.place(window, "log")
    s.click_at(x + round(40 * screen.scale), y + round(LOG_LINE_HEIGHT * screen.scale / 2))
    s.run(["xdotool", "mousemove", "0", "0"], check_rc=True)
    s.key("End")
    screen.expect(window, "log", bottom, "the log's last three lines after End", "log-end")
    s.key("Home")
    screen.expect(window, "log", top, "the log's first three lines after Home", "log-home")


def journey(options, work):
    steps = []
    started = time.monotonic()

    def step(name):
        steps.append((name, time.monotonic()))
        log(f"{name} ...")

    step("unpacking the release")
    with zipfile.ZipFile(options.zip) as archive:
        archive.extractall(os.path.join(work, "release"))
    release = ProgramFolder(os.path.join(work, "release", RELEASE_FOLDER))
    exe = release.path("Orvane.exe")
    check(os.path.isfile(exe), f"the zip holds no {RELEASE_FOLDER}/Orvane.exe")
    check(not os.path.exists(release.path("version.cfg")), "the release already holds a version.cfg")

    missing = screen_text.tesseract_ready()
    check(missing is None, f"the texts on the screen cannot be read: {missing}")

    step("starting the display and preparing Wine")
    session = Session(wm=True, accessibility=False)
    screen = Screen(session, options.artifacts)
    wine = Wine(work, session, options.artifacts, options.dpi)
    probe = Probe(work, wine, options.artifacts)
    key_probe = KeyProbe(work, wine)
    keys = Keyboard(session, probe)
    try:
        session.start()
        compilers = [probe.build(), key_probe.build()]  # meanwhile, on the other core
        wine.prepare()
        for compiler, source in zip(compilers, ("uia_probe.cpp", "key_probe.cpp")):
            compiled = compiler.communicate(timeout=300)[0].decode(errors="replace")
            check(compiler.returncode == 0, f"{source} did not compile:\n{compiled}")

        step("starting Orvane.exe")
        # From a neutral folder: the program keeps its files beside itself.
        start_at = datetime.datetime.now()
        wine.start(exe, cwd=work)

        def main_window():
            check(wine.alive(), f"Orvane.exe ended (exit code {wine.program.returncode}) before its main window came")
            windows = session.mapped_windows(MAIN_TITLE)
            return windows[0] if len(windows) == 1 else None

        window = Deadline.wait(f"the main window {MAIN_TITLE!r}", main_window, 60)
        Deadline.wait("the main window to be painted", lambda: drawn(session, window), 30)
        # Both lines of the start are in the log before the window shows.
        start_times = seconds_between(start_at - datetime.timedelta(seconds=1), datetime.datetime.now())
        screen.scale_to(window)

        step("checking version.cfg beside Orvane.exe")
        Deadline.wait("version.cfg", lambda: os.path.isfile(release.path("version.cfg")), 30)
        check_equal(release.read_bytes("version.cfg"), FIRST_RUN_CFG, "version.cfg after the first start")

        step("finding the main window through UI Automation")

        def main_element():
            windows = probe.read()
            main = [w for w in windows if w["title"] == MAIN_TITLE]
            return main and element(main[0])["focused"] and (windows, element(main[0]))

        windows, main = Deadline.wait("the main window to hold the keyboard focus", main_element, 60)
        check_equal((main["name"], main["type"]), (MAIN_TITLE, WINDOW), "the main window's name and kind")
        check_equal([w["title"] for w in windows], [MAIN_TITLE], "the program's windows after its start")

        if options.dpi != 96:
            pictures_at_scale(session, probe, keys, screen, window, options.artifacts)
            quit_program(session, keys, wine)
            return

        step("Vida > Datas > Trocar")
        vida = change_sign(session, probe, keys, screen)
        Deadline.wait("the sign in version.cfg", lambda: release.holds(SIGN_CHANGED_CFG, "version.cfg"), 30)
        screen.expect(window, "sign", ["Virgem"], "the status bar to show the sign Virgem")

        step("Vida > Novo Avento")
        record_event(session, probe, keys, screen, release, window, options.artifacts)

        step("Vida > Super Bloqueio > Bloquear, with another program at the lock")
        lock_against_another_program(session, probe, keys, key_probe, options.artifacts)

        step("Atualizações > Procurar")
        hold = threading.Event()
        with ReleaseServer({"/info.ini": RELEASE}, hold) as server:
            set_config_value(release, "Version", "Down", server.url("/info.ini"))
            os.makedirs(release.path("bin"), exist_ok=True)
            updates = keys.open_menu(1)
            check(updates["rect"][0] > vida["rect"][0],
                  f"the menu at {updates['rect']} is not the one right of Vida at {vida['rect']}")
            check_at = datetime.datetime.now()
            keys.choose()  # Procurar, the first entry
            download_window_held(session, options.artifacts)
            hold.set()
            Deadline.wait("the release file in bin", lambda: release.holds(RELEASE, "bin", "info.ini"), 60)
            check_times = seconds_between(check_at - datetime.timedelta(seconds=1), datetime.datetime.now())
            check_equal(server.requests, ["/info.ini"], "requests to the server")
        # The download window goes once the file is in; the last windows
        # read are in the artifacts.
        Deadline.wait("the main window to be the program's only window again",
                      lambda: [w["title"] for w in probe.read()] == [MAIN_TITLE], 30)

        step("saving the main window's picture")
        save_window(session, window, os.path.join(options.artifacts, "wine-main-window.png"))

        step("reading the log")
        read_log(session, screen, window, start_times, check_times)

        step("Vida > Sair")
        quit_program(session, keys, wine)
    except BaseException:
        if session.env is not None:
            session.screenshot(os.path.join(options.artifacts, "wine-failure-screen.png"))
        raise
    finally:
        wine.stop()
        session.stop()
        steps.append(("end", time.monotonic()))
        for (name, at), (_, until) in zip(steps, steps[1:]):
            log(f"  {until - at:6.1f} s  {name}")
        log(f"  {time.monotonic() - started:6.1f} s  in all")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zip", required=True, help="the Windows release zip")
    parser.add_argument("--artifacts", required=True, help="folder for the screenshots and logs")
    parser.add_argument("--dpi", type=int, default=96, help="the display's dots per inch in Windows (96, 120, 144)")
    options = parser.parse_args()
    options.zip = os.path.abspath(options.zip)
    options.artifacts = os.path.abspath(options.artifacts)
    os.makedirs(options.artifacts, exist_ok=True)
    # Ended from outside (a time limit, Ctrl+C): Wine and the display go too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    work = tempfile.mkdtemp(prefix="orvane-wine-journey-")
    try:
        journey(options, work)
    except JourneyFailure as failure:
        log(f"FAILED: {failure}")
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
