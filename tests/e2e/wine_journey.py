#!/usr/bin/python3
"""The Windows release of Orvane, end to end under Wine, as a user meets it.

    wine_journey.py --zip Orvane-1.0.0-windows-x86_64.zip --artifacts DIR

Unpacks the release into a fresh folder, prepares a private Wine prefix,
starts Orvane.exe on a private X display with openbox, and goes the way of
the Linux journeys first_start, sign_change, event_recorded and
update_check: the settings file of a first start, Vida > Datas > Trocar with
its two input boxes, Vida > Novo Avento with its labels measured bold on the
screen and an event recorded, the lock against another program's keys, a
minimise, Notepad, a program fighting for the foreground and an alarm
ringing while locked, the update check against a loopback server with its
download window held open half-way (its title measured bold), and Vida >
Sair; then a second start with Super+D at the lock, ended by the close box.
At 120 and 144 dpi (--dpi), only the windows' pictures.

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

What the steps run on (the prefix, the display, the probes, the screen
reader and the steps' times) is in wine_harness.py beside this file.
"""

import argparse
import datetime
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

import numpy
from Xlib import X

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "wine"))

from driver import APP_TITLE, LOCK_TITLE, MAIN_TITLE, Deadline, JourneyFailure, ProgramFolder, check, check_equal  # noqa: E402
from journeys_shared import FIRST_RUN_CFG, seconds_between, set_config_value  # noqa: E402
from journeys_updates import RELEASE  # noqa: E402
from release_server import ReleaseServer  # noqa: E402
from screen_text import ANY_TIME  # noqa: E402
from wine_harness import (LOG_LINE_HEIGHT, WINDOW, WINE, Harness, drawn, element, log,  # noqa: E402
                          ocr_ready, save_window, stroke_width, wait_for_menus)

RELEASE_FOLDER = "Orvane-1.0.0-windows-x86_64"

INPUT_BOX_TITLE = "INFO"
MONTH_PROMPT = "Qual o seu mês de Nascimento? (Ex. 04(Abril))"
DAY_PROMPT = "Qual o seu dia de Nascimento? (Ex. 24)"
SIGN_CHANGED_CFG = (FIRST_RUN_CFG.replace(b"Day=15", b"Day=24").replace(b"Month=10", b"Month=8")
                    .replace(b"N=0", b"N=6"))

# The new-event window, in logical pixels of its client area: its labels
# ("Data:", "Título:", "Horário:"), its title edit and its button.
EVENT_TITLE = "Novo Evento"
LOCK_BOX_TITLE = "Verificação"
DOWNLOAD_TITLE = "Download"
EVENT_LABELS = (8, 8, 52, 120)
# The alarm panel's hour and minute boxes and its Adicionar button, in
# logical pixels of the main window's client area.
ALARM_HOUR_BOX = (372, 198)
ALARM_MINUTE_BOX = (435, 198)
ALARM_ADD_BUTTON = (441, 261)
# How long the lock's keyboard hook may take to answer a key, in ms, whatever
# the program's own thread is doing.
HOOK_ANSWER_MS = 50
# The lock's tick, in seconds: what it mends, it mends within one.
LOCK_TICK_S = 0.3
EVENT_TITLE_EDIT = (185, 65)
EVENT_BUTTON = (156, 149)
# The mean run of ink along a row of the labels, in pixels: about 1.2 for the
# narrow face in regular weight at 96 dpi, 1.6 and more in bold.
BOLD_STROKE = 1.4
# The event it records: the date of the first start's settings, the
# window's own time, the title typed.
EVENT_FILE = (b"[Data]\r\nDia=15\r\nM\xeas=OUT\r\nAno=2013\r\nHoraH=23\r\nHoraM=59\r\n"
              b"[BASE]\r\nTitulo=Reuniao\r\n")


def unpack_release(zip_path, work):
    """The release zip unpacked into a fresh folder: Orvane.exe is there,
    and no version.cfg yet. Returns the release's folder."""
    with zipfile.ZipFile(zip_path) as archive:
        archive.extractall(os.path.join(work, "release"))
    release = ProgramFolder(os.path.join(work, "release", RELEASE_FOLDER))
    exe = release.path("Orvane.exe")
    check(os.path.isfile(exe), f"the zip holds no {RELEASE_FOLDER}/Orvane.exe")
    check(not os.path.exists(release.path("version.cfg")), "the release already holds a version.cfg")
    return release


def start_program(h, release):
    """Orvane.exe started, until its main window is painted. Returns that
    window and the seconds in which the start may have logged its lines."""
    # From a neutral folder: the program keeps its files beside itself.
    start_at = datetime.datetime.now()
    h.wine.start(release.path("Orvane.exe"), cwd=h.work)

    def main_window():
        check(h.wine.alive(), f"Orvane.exe ended (exit code {h.wine.program.returncode}) before its main window came")
        windows = h.session.mapped_windows(MAIN_TITLE)
        return windows[0] if len(windows) == 1 else None

    window = Deadline.wait(f"the main window {MAIN_TITLE!r}", main_window, 60)
    Deadline.wait("the main window to be painted", lambda: drawn(h.session, window), 30)
    # Both lines of the start are in the log before the window shows.
    start_times = seconds_between(start_at - datetime.timedelta(seconds=1), datetime.datetime.now())
    h.screen.scale_to(window)
    return window, start_times


def first_start_settings(release):
    """version.cfg beside Orvane.exe, as a first start writes it."""
    Deadline.wait("version.cfg", lambda: os.path.isfile(release.path("version.cfg")), 30)
    check_equal(release.read_bytes("version.cfg"), FIRST_RUN_CFG, "version.cfg after the first start")


def main_window_found(probe):
    """Through UI Automation: the main window, the program's only window,
    holds the keyboard focus."""
    def main_element():
        windows = probe.read()
        main = [w for w in windows if w["title"] == MAIN_TITLE]
        return main and element(main[0])["focused"] and (windows, element(main[0]))

    windows, main = Deadline.wait("the main window to hold the keyboard focus", main_element, 60)
    check_equal((main["name"], main["type"]), (MAIN_TITLE, WINDOW), "the main window's name and kind")
    check_equal([w["title"] for w in windows], [MAIN_TITLE], "the program's windows after its start")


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


def change_sign(s, probe, keys, screen, release, main_window):
    """Vida > Datas > Trocar, answered with August 24th (Virgem): the sign
    lands in version.cfg and in the status bar. Returns the menu Vida."""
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
    Deadline.wait("the sign in version.cfg", lambda: release.holds(SIGN_CHANGED_CFG, "version.cfg"), 30)
    screen.expect(main_window, "sign", ["Virgem"], "the status bar to show the sign Virgem")
    return vida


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
    click_status_bar(session, screen, main_window)


def click_status_bar(session, screen, main_window):
    """A user clicks the main window (its status bar) to type into it again."""
    x, y, width, height = screen.place(main_window, "sign")
    session.click_at(x + width // 2, y + height // 2)


def lock(session, probe, keys):
    """Vida > Super Bloqueio > Bloquear, with the password the box offers
    (the factory one, right): the lock on screen."""
    keys.open_menu(0)
    session.key("Down", "Down", "Down", "Down", "Right")  # the fifth entry, Super Bloqueio
    wait_for_menus(probe, 2, "the submenu Super Bloqueio to open")
    keys.choose("Down")  # Bloquear, after Alterar Senha and the separator

    def focused_box():
        boxes = [w for w in probe.read() if w["title"] == LOCK_BOX_TITLE]
        return boxes[0] if len(boxes) == 1 and element(boxes[0])["focused"] else None

    Deadline.wait(f"the box {LOCK_BOX_TITLE!r} holding the keyboard focus", focused_box, 30)
    session.key("Return")
    Deadline.wait("the lock on screen", lambda: session.mapped_windows(LOCK_TITLE), 30)


def lock_held(key_probe):
    """The lock's state when it is shown, topmost and in front; else None."""
    state = key_probe.state(LOCK_TITLE)
    return state if state["visible"] and not state["iconic"] and state["topmost"] and state["front"] else None


def warning_shown(session):
    """Whether the lock's red line (another program has the keyboard) is on
    the screen."""
    width, height = session.screen_size()
    rgb = session.pixels(0, 0, width, height).astype(int)
    red = (rgb[..., 0] > 120) & (rgb[..., 1] < 40) & (rgb[..., 2] < 40)
    return int(red.sum()) > 40


def unlock(session):
    """Once the lock has said nothing of another program holding the
    keyboard for a second (after another program was in front it waits a
    calm half second before it takes keys, and says so at its next tick):
    whatever may have come through goes (30 letters at most: the fight's),
    then the password opens it."""
    quiet = {"since": time.monotonic()}

    def quiet_for_a_second():
        if warning_shown(session):
            quiet["since"] = time.monotonic()
        return time.monotonic() - quiet["since"] >= 1.0

    Deadline.wait("the lock with no warning on it for a second", quiet_for_a_second, 15)
    session.key(*["BackSpace"] * 40)
    session.type_text("580vqm")
    session.key("Return")
    Deadline.wait("the lock to go", lambda: not session.mapped_windows(LOCK_TITLE), 10)


def main_window_alone(probe):
    """The lock gone, the main window is the program's only window."""
    Deadline.wait("the main window alone again", lambda: [w["title"] for w in probe.read()] == [MAIN_TITLE], 30)


def lock_against_another_program(session, probe, keys, key_probe, artifacts):
    """Vida > Super Bloqueio > Bloquear, and another program at the lock:
    the keys it sends from its own window in front never reach that window,
    the lock is in front again within a tick, comes back when minimised,
    and the password still opens it."""
    lock(session, probe, keys)
    Deadline.wait("the lock shown, topmost and in front", lambda: lock_held(key_probe), 10)
    session.screenshot(os.path.join(artifacts, "wine-lock.png"))
    sent = key_probe.send()
    log(f"  the other program's window: {sent}")
    check(sent["front"], "the other program's window never came in front of the lock: nothing was tried")
    check(sent["sent"] > 0, "SendInput sent nothing")
    check_equal(sent["received"], 0, "keys that reached the other program's window while locked")
    Deadline.wait("the lock in front again after the other program's window", lambda: lock_held(key_probe), 2)

    key_probe.minimize(LOCK_TITLE)
    Deadline.wait("the lock back from being minimised", lambda: lock_held(key_probe), 2)
    Deadline.wait("the lock on the X screen again", lambda: session.mapped_windows(LOCK_TITLE), 5)
    unlock(session)
    main_window_alone(probe)


def show_desktop(session, window, seconds):
    """Super+D, and what followed for `seconds`, in seconds from the key, as
    the X server told it (events, so that no moment off the screen goes
    unseen however short): when `window` went off the screen and came back,
    and whether the window manager showed the desktop at all. The key is
    pressed again, up to three times in all, while the window manager shows
    no sign of having had it."""
    from Xlib import display
    d = display.Display(session.env["DISPLAY"])
    try:
        showing = d.intern_atom("_NET_SHOWING_DESKTOP")
        root = d.screen().root
        root.change_attributes(event_mask=X.PropertyChangeMask)
        d.create_resource_object("window", window).change_attributes(event_mask=X.StructureNotifyMask)
        d.sync()
        changes, shown_desktop = [], False
        for _ in range(3):
            session.key("super+d")
            start = time.monotonic()
            while time.monotonic() - start < seconds:
                if not d.pending_events():
                    time.sleep(0.001)
                    continue
                event = d.next_event()
                at = round(time.monotonic() - start, 3)
                if event.type in (X.UnmapNotify, X.MapNotify) and event.window.id == window:
                    changes.append((at, event.type == X.MapNotify))
                elif event.type == X.PropertyNotify and event.atom == showing:
                    value = root.get_full_property(showing, X.AnyPropertyType)
                    shown_desktop |= bool(value and value.value and value.value[0])
            if changes or shown_desktop:
                return changes, shown_desktop
            log("  no sign that the window manager had Super+D: pressed again")
        return changes, shown_desktop
    finally:
        d.close()


def lock_against_other_programs(h, artifacts):
    """The lock against other programs: in front again after Notepad is
    brought forward, saying so while it was not, then the password; and a
    program that takes the foreground every 100 ms from a topmost window
    gets none of 30 letters typed, while the lock says that another
    program has the keyboard."""
    session, probe, keys, key_probe = h.session, h.probe, h.keys, h.key_probe
    lock(session, probe, keys)
    Deadline.wait("the lock shown, topmost and in front", lambda: lock_held(key_probe), 10)
    notepad = subprocess.Popen([WINE, "notepad"], env=h.wine.env(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)

    def notepad_shown():
        return session.run(["xdotool", "search", "--onlyvisible", "--class", "notepad"]).split()

    try:
        Deadline.wait("Notepad on screen", notepad_shown, 30)
        brought = time.monotonic()
        Deadline.wait("the lock in front again after Notepad", lambda: lock_held(key_probe), 2)
        log(f"  the lock in front again {time.monotonic() - brought:.2f} s after Notepad came")
        # Whether Wine gave Notepad the foreground at all varies from run to
        # run; when it did, the lock said so until it had it back.
        warned = any(warning_shown(session) for _ in range(10))
        log(f"  the lock {'said' if warned else 'had no need to say'} that another program had the keyboard")
        unlock(session)
    finally:
        # UI Automation under Wine freezes with Notepad up.
        notepad.kill()
        notepad.wait()
    Deadline.wait("Notepad gone", lambda: not notepad_shown(), 10)
    main_window_alone(probe)
    # Notepad had the keyboard last: the window manager gave it to no one
    # when Notepad went.
    click_status_bar(session, h.screen, session.mapped_windows(MAIN_TITLE)[0])

    lock(session, probe, keys)
    Deadline.wait("the lock shown, topmost and in front", lambda: lock_held(key_probe), 10)
    fight = {}
    fighter = threading.Thread(target=lambda: fight.update(key_probe.fight(4)))
    fighter.start()
    try:
        Deadline.wait("the lock saying that another program has the keyboard", lambda: warning_shown(session), 3)
        session.screenshot(os.path.join(artifacts, "wine-lock-fought.png"))
        session.type_text("abcdefghijklmnopqrstuvwxyzabcd")
    finally:
        fighter.join()
    log(f"  the program fighting for the foreground: {fight}")
    check(fight["front"] > 0, "the fighting program never had the foreground: nothing was tried")
    check_equal(fight["received"], 0, "letters that reached the program fighting for the foreground")
    Deadline.wait("the lock in front again after the fight", lambda: lock_held(key_probe), 2)
    unlock(session)
    main_window_alone(probe)


def lock_after_show_desktop(h, main_window):
    """Super+D at the lock (the window manager shows the desktop): the lock
    is on the screen again within a tick and the password opens it. Last,
    in a start of its own: the window manager keeps the main window hidden
    in the desktop it shows, so the program is ended by its close box once
    the window is brought back, as from a task bar."""
    session, probe, keys, key_probe = h.session, h.probe, h.keys, h.key_probe
    lock(session, probe, keys)
    Deadline.wait("the lock shown, topmost and in front", lambda: lock_held(key_probe), 10)
    window = session.mapped_windows(LOCK_TITLE)[0]
    changes, shown_desktop = show_desktop(session, window, 2.0)
    log(f"  after Super+D: the desktop {'shown' if shown_desktop else 'never shown'}; "
        f"the lock off and on the screen at seconds {changes}")
    check(changes or shown_desktop, "the window manager never acted on Super+D: nothing was tried")
    check(not changes or changes[-1][1], "the lock still off the screen 2 s after Super+D")
    away = changes[-1][0] - changes[0][0] if changes else 0.0
    check(away <= LOCK_TICK_S * Deadline.scale, f"the lock was off the screen for {away:.2f} s after Super+D")
    check(session.mapped_windows(LOCK_TITLE), "the lock not on the screen after Super+D")
    Deadline.wait("the lock in front again after Super+D", lambda: lock_held(key_probe), 2)
    unlock(session)
    main_window_alone(probe)
    # The window manager hid the main window for the desktop Super+D asked
    # for, and it stays hidden once the lock has gone: brought back as a
    # task bar does.
    session.run(["xdotool", "windowactivate", str(main_window)], check_rc=True)
    Deadline.wait("the main window on the screen again", lambda: session.mapped_windows(MAIN_TITLE), 5)
    session.close_request(MAIN_TITLE)
    Deadline.wait("the main window to go", lambda: not session.mapped_windows(MAIN_TITLE), 30)
    try:
        code = h.wine.program.wait(timeout=30 * Deadline.scale)
    except subprocess.TimeoutExpired:
        raise JourneyFailure("Orvane.exe did not end within 30 s of its close box") from None
    check_equal(code, 0, "exit code of Orvane.exe")


def add_alarm(session, keys, screen, window, hour, minute):
    """Vida > Novo Alarme: the hour and the minute typed into the panel's
    boxes, then Adicionar."""
    keys.open_menu(0)
    keys.choose("Down")  # Novo Alarme, the second entry
    x, y, _, _ = session.geometry(window)

    def click(place):
        session.click_at(x + round(place[0] * screen.scale), y + round(place[1] * screen.scale))

    for box, text in ((ALARM_HOUR_BOX, hour), (ALARM_MINUTE_BOX, minute)):
        click(box)
        session.key("ctrl+a")
        session.type_text(text)
    click(ALARM_ADD_BUTTON)


def alarm_while_locked(h, window):
    """An alarm due while locked: during its tones, which hold the program's
    thread, another program's Alt+Tab sent with SendInput is kept from the
    desktop by the lock's keyboard hook, which answers within milliseconds;
    the ALERTA! box comes up over the lock, and the password still opens
    it."""
    session, probe, keys, key_probe = h.session, h.probe, h.keys, h.key_probe
    # Far enough ahead for the lock to be up before it rings.
    ring = (datetime.datetime.now() + datetime.timedelta(seconds=85)).replace(second=0, microsecond=0)
    add_alarm(session, keys, h.screen, window, f"{ring.hour:02}", f"{ring.minute:02}")
    lock(session, probe, keys)
    Deadline.wait("the lock shown, topmost and in front", lambda: lock_held(key_probe), 10)
    time.sleep(max(0.0, (ring - datetime.datetime.now()).total_seconds() - 1.5))
    hooks = key_probe.hooks(5)
    log(f"  Alt+Tab sent through the alarm's tones: {hooks}")
    check(hooks["seen"] >= hooks["sent"] // 2, "the probe's hook saw too few of the keys it sent")
    check_equal(hooks["kept"], hooks["seen"], "Alt+Tab presses kept from the desktop while the alarm rang")
    check(hooks["slowest_ms"] < HOOK_ANSWER_MS,
          f"the lock's hook took {hooks['slowest_ms']} ms to answer while the alarm rang")

    def alert_box():
        boxes = [w for w in probe.read() if w["title"] == APP_TITLE]
        return boxes[0] if len(boxes) == 1 and element(boxes[0])["focused"] else None

    Deadline.wait("the ALERTA! box over the lock, holding the keyboard focus", alert_box, 10)
    session.key("Return")
    Deadline.wait("the ALERTA! box to go", lambda: not alert_box(), 10)
    Deadline.wait("the lock in front again after the alarm", lambda: lock_held(key_probe), 3)
    unlock(session)
    main_window_alone(probe)


def download_window_held(session, probe, screen, artifacts):
    """The download window while the server holds back half of the file:
    its own title and no frame of the window manager's, a window named
    "Download" to UI Automation (the bar inside it is left to the Linux
    journey: Wine freezes the program when asked below a window), and the window
    manager's close request refused (the suite tst_download refuses
    Windows' own close under Wine)."""
    window = Deadline.wait("the download window", lambda: (session.mapped_windows(DOWNLOAD_TITLE) or [None])[0], 30)
    shown = [element(w) for w in probe.read() if w["title"] == DOWNLOAD_TITLE]
    check_equal([(e["name"], e["type"]) for e in shown], [(DOWNLOAD_TITLE, WINDOW)],
                "the download window's name and kind to UI Automation")
    Deadline.wait("the download window to be painted", lambda: drawn(session, window), 30)
    save_window(session, window, os.path.join(artifacts, "wine-download.png"))
    download_title_bold(session, window, screen)
    check_equal(session.frame_geometry(window), session.geometry(window), "the download window with its frame")
    session.close_request(DOWNLOAD_TITLE)
    time.sleep(1.0 * Deadline.scale)
    check_equal(session.mapped_windows(DOWNLOAD_TITLE), [window], "the download window during its transfer")


def download_title_bold(session, window, screen):
    """The download window's own title, light on the palette's highlight,
    measured bold as the new-event labels are."""
    x, y, width, _ = session.geometry(window)
    border = round(4 * screen.scale)
    title = session.pixels(x + border, y + border, width - 2 * border, round(20 * screen.scale))
    # The near-white ink drawn dark on white, as stroke_width reads it.
    ink = title.min(axis=2, keepdims=True) > 200
    stroke = stroke_width(numpy.where(ink, 0, 255).repeat(3, axis=2))
    log(f"  the download window's title: strokes of {stroke:.2f} px at the scale {screen.scale:.2f}")
    check(stroke >= BOLD_STROKE * screen.scale, f"the download window's title is not bold: strokes of {stroke:.2f} px")


def download_picture(h, release):
    """At another scale: Atualizações > Procurar against a server that holds
    the file back, so that the download window stays up for its picture and
    its title is measured bold; then the file comes in and the window goes."""
    hold = threading.Event()
    with ReleaseServer({"/info.ini": RELEASE}, hold) as server:
        set_config_value(release, "Version", "Down", server.url("/info.ini"))
        os.makedirs(release.path("bin"), exist_ok=True)
        h.keys.open_menu(1)
        h.keys.choose()  # Procurar, the first entry
        window = Deadline.wait("the download window",
                               lambda: (h.session.mapped_windows(DOWNLOAD_TITLE) or [None])[0], 30)
        Deadline.wait("the download window to be painted", lambda: drawn(h.session, window), 30)
        save_window(h.session, window, os.path.join(h.artifacts, "wine-download.png"))
        download_title_bold(h.session, window, h.screen)
        hold.set()
        Deadline.wait("the release file in bin", lambda: release.holds(RELEASE, "bin", "info.ini"), 60)
    Deadline.wait("the main window to be the program's only window again",
                  lambda: [w["title"] for w in h.probe.read()] == [MAIN_TITLE], 30)


def update_check(h, release, vida):
    """Atualizações > Procurar against a loopback server, with the download
    window held open half-way; the release file lands in bin and the main
    window is alone again. Returns the seconds in which the check may have
    logged its lines."""
    hold = threading.Event()
    with ReleaseServer({"/info.ini": RELEASE}, hold) as server:
        set_config_value(release, "Version", "Down", server.url("/info.ini"))
        os.makedirs(release.path("bin"), exist_ok=True)
        updates = h.keys.open_menu(1)
        check(updates["rect"][0] > vida["rect"][0],
              f"the menu at {updates['rect']} is not the one right of Vida at {vida['rect']}")
        check_at = datetime.datetime.now()
        h.keys.choose()  # Procurar, the first entry
        download_window_held(h.session, h.probe, h.screen, h.artifacts)
        hold.set()
        Deadline.wait("the release file in bin", lambda: release.holds(RELEASE, "bin", "info.ini"), 60)
        check_times = seconds_between(check_at - datetime.timedelta(seconds=1), datetime.datetime.now())
        check_equal(server.requests, ["/info.ini"], "requests to the server")
    # The download window goes once the file is in; the last windows
    # read are in the artifacts.
    Deadline.wait("the main window to be the program's only window again",
                  lambda: [w["title"] for w in h.probe.read()] == [MAIN_TITLE], 30)
    return check_times


def pictures_at_scale(session, probe, keys, screen, window, artifacts):
    """At another scale, only the pictures: the main window and the
    new-event window, its labels measured bold, closed by its close box
    (the download window's comes after, see download_picture)."""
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
    """The steps in the order the user takes them; at another scale than
    96 dpi, only the pictures after the start."""
    h = Harness(work, options.artifacts, options.dpi)
    h.step("unpacking the release")
    release = unpack_release(options.zip, work)
    ocr_ready()

    h.step("starting the display and preparing Wine")
    with h.running():
        h.step("starting Orvane.exe")
        window, start_times = start_program(h, release)
        h.step("checking version.cfg beside Orvane.exe")
        first_start_settings(release)
        h.step("finding the main window through UI Automation")
        main_window_found(h.probe)
        if options.dpi != 96:
            pictures_at_scale(h.session, h.probe, h.keys, h.screen, window, options.artifacts)
            download_picture(h, release)
            quit_program(h.session, h.keys, h.wine)
            return
        h.step("Vida > Datas > Trocar")
        vida = change_sign(h.session, h.probe, h.keys, h.screen, release, window)
        h.step("Vida > Novo Avento")
        record_event(h.session, h.probe, h.keys, h.screen, release, window, options.artifacts)
        h.step("Vida > Super Bloqueio > Bloquear, with another program at the lock")
        lock_against_another_program(h.session, h.probe, h.keys, h.key_probe, options.artifacts)
        h.step("the lock against Notepad and a program fighting for the foreground")
        lock_against_other_programs(h, options.artifacts)
        h.step("an alarm due while locked")
        alarm_while_locked(h, window)
        h.step("Atualizações > Procurar")
        check_times = update_check(h, release, vida)
        h.step("saving the main window's picture")
        save_window(h.session, window, os.path.join(options.artifacts, "wine-main-window.png"))
        h.step("reading the log")
        read_log(h.session, h.screen, window, start_times, check_times)
        h.step("Vida > Sair")
        quit_program(h.session, h.keys, h.wine)
        h.step("Orvane.exe started again, Super+D at the lock, then its close box")
        window, _ = start_program(h, release)
        main_window_found(h.probe)
        lock_after_show_desktop(h, window)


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
