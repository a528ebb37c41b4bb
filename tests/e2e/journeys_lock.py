"""Journeys through the screen lock: locking and unlocking, the password,
and the lock holding against window managers, keys, other programs and a
second screen. Other areas lock and unlock with the steps here."""

import math
import os
import random
import select
import statistics
import subprocess
import sys
import tempfile
import time

from driver import APP_TITLE, LOCK_TITLE, MAIN_TITLE, Deadline, JourneyFailure, check, check_equal
from journeys_shared import JOURNEYS, SESSIONS, config_value, edit_text, event_fields, journey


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
    x, y, w, h = PANEL_ON_1366x768
    # A compositing manager shows the X server's state a frame or two later.
    settle = time.monotonic() + (0.2 * Deadline.scale if s.compositing() else 0.0)
    while True:
        screen = s.pixels(0, 0, width, height).copy()
        screen[y:y + h, x:x + w] = 255
        uncovered = numpy.argwhere((screen != 255).any(axis=2))
        if not len(uncovered) or time.monotonic() >= settle:
            break
        time.sleep(0.02)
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


def keyboard_back_to_main(p, main, after):
    """The main window is the active one again and the X server sends it
    what is typed, with no click of the user's."""
    window = Deadline.wait("the main window on screen", lambda: p.s.mapped_windows(MAIN_TITLE))[0]
    Deadline.wait(f"the main window to be active again after {after}", lambda: main.has("active"))
    Deadline.wait(f"the keyboard to be the main window's after {after}", lambda: p.s.input_focus() == window)


def main_window_active_again(j):
    """Whenever a window of the program that stood in front of the main
    window goes (the new-event window after "Registrado!" or by its close
    box, the lock after its password), the main window is active again and
    takes the keyboard."""
    p = j.new_program()
    j.s.add_panel(40, wait=False)
    main = p.start()
    p.menu("Vida", "Novo Avento [OFF]")
    form = p.window("Novo Evento")
    edit_text(p, event_fields(form)[3], "Reunião")
    p.click(form.find(role="push button", name="Adicionar Evento"))
    p.expect_message("Registrado!")
    keyboard_back_to_main(p, main, '"Registrado!"')

    p.menu("Vida", "Novo Avento [OFF]")
    p.window("Novo Evento")
    j.s.close_request("Novo Evento")
    keyboard_back_to_main(p, main, "the close box")

    lock(p)
    lock_window(p)
    type_password(p, "580vqm")
    Deadline.wait("the lock window to go", lambda: not p.s.mapped_windows(LOCK_TITLE))
    keyboard_back_to_main(p, main, "the unlock")


LOCK_MATRIX = ("openbox", "xfwm4", "metacity", "fluxbox", "i3", "icewm", "awesome")
for _wm in LOCK_MATRIX:
    JOURNEYS[f"lock_on_{_wm}"] = lock_on_desktop
    JOURNEYS[f"active_again_on_{_wm}"] = main_window_active_again

TWO_SCREENS = dict(screen="2390x768x24", monitors=[(1366, 768, 0, 0), (1024, 768, 1366, 0)])
JOURNEYS["lock_two_screens_xfwm4"] = lock_two_screens
SESSIONS.update({"lock_two_screens": TWO_SCREENS, "lock_two_screens_xfwm4": dict(TWO_SCREENS, wm="xfwm4"),
                 **{f"{name}_on_{wm}": dict(wm=wm if wm != "openbox" else True)
                    for wm in LOCK_MATRIX for name in ("lock", "active_again")}})


# ---- other programs against the lock ---------------------------------------------

RIVAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hostile", "rival.py")


class Rival:
    """Another program on the display (hostile/rival.py), told what to do a
    line at a time; it ends with the session."""

    def __init__(self, s, *order):
        self.proc = subprocess.Popen([sys.executable, RIVAL, *map(str, order)], env=s.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, start_new_session=True)
        s.procs.append(self.proc)
        self.heard = b""

    def say(self, order):
        self.proc.stdin.write(order.encode() + b"\n")
        self.proc.stdin.flush()

    def hear(self, expected, timeout=10.0):
        """Waits for the rival's next line, which must start with `expected`;
        returns the words after it."""
        limit = time.monotonic() + timeout
        while b"\n" not in self.heard:
            left = limit - time.monotonic()
            check(left > 0 and select.select([self.proc.stdout], [], [], left)[0],
                  f"the rival did not say {expected!r} within {timeout:.0f} s")
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                raise JourneyFailure(f"the rival ended (exit code {self.proc.wait()}) before saying {expected!r}")
            self.heard += chunk
        line, self.heard = self.heard.split(b"\n", 1)
        words = line.decode().split(" ")
        check_equal(words[0], expected, "what the rival said")
        return words[1:]


class Sampler:
    """The screen's pixels read straight from the X server on a connection of
    its own, a few rows at a time: fast enough to time what shows for a few
    milliseconds."""

    def __init__(self, s):
        import numpy
        from Xlib import X, display
        self.numpy, self.X = numpy, X
        self.d = display.Display(s.env["DISPLAY"])
        self.root = self.d.screen().root

    def colours(self, rect):
        x, y, width, height = rect
        data = self.root.get_image(x, y, width, height, self.X.ZPixmap, 0xffffffff).data
        return self.numpy.frombuffer(data, dtype=self.numpy.uint32) & 0xffffff

    def white(self, rects):
        return all((self.colours(rect) == 0xffffff).all() for rect in rects)

    def until_white(self, rects, since, within):
        """Samples back to back from now until every pixel of `rects` is
        white: the seconds from `since`, whether anything else showed first,
        and the time one sample took."""
        samples = 0
        shown = False
        t0 = time.monotonic()
        while True:
            white = self.white(rects)
            now = time.monotonic()
            samples += 1
            if white:
                return now - since, shown, (now - t0) / samples
            shown = True
            check(now - since < within, f"the screen was not white again within {within:.1f} s")
            time.sleep(0.0005)  # the program and the X server get their turn


def rows(rect, step=48, panel=None):
    """One-pixel rows `step` apart across `rect`; each row that crosses the
    `panel` rectangle is taken on either side of it."""
    x, y, width, height = rect
    taken = []
    for row in [*range(y + 2, y + height, step), y + height - 1]:
        if panel and panel[1] <= row < panel[1] + panel[3]:
            left, right = panel[0], panel[0] + panel[2]
            taken += [(x, row, left - x, 1), (right, row, x + width - right, 1)]
        else:
            taken.append((x, row, width, 1))
    return taken


def percentile(values, share):
    """The nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(share * len(ordered)) - 1)]


def ready(edit):
    """Whether the edit takes typing."""
    return edit.has("enabled") and edit.has("sensitive") and edit.has("editable")


def lock_while_held(p, what, confirm):
    """Bloquear, with `what` ("keyboard" or "pointer") held by another program
    from the moment the "Verificação" box is up; `confirm(box)` then confirms
    the box without it. Returns that other program."""
    p.menu("Vida", "Super Bloqueio", "Bloquear")
    box = p.box("Verificação")
    rival = Rival(p.s, what)
    rival.hear("held")
    confirm(box)
    return rival


@journey
def lock_keyboard_held_by_another(j):
    """While another program holds the keyboard, the lock tells the user on
    its face and its edit waits; once that program lets go, the warning goes
    and the edit is ready within a second, and the password unlocks."""
    p = j.new_program()
    p.start()
    rival = lock_while_held(p, "keyboard", p.press_ok)
    Deadline.wait("the lock window on screen", lambda: j.s.mapped_windows(LOCK_TITLE))
    shown = p.window(LOCK_TITLE)
    edit = shown.find(role="password text")

    def warning():
        return [text for text in shown.labels() if "teclado" in text.lower()]

    Deadline.wait("a warning on the lock that another program has the keyboard", warning, 2.0)
    j.s.type_text("segredo1")
    # Through the ticks that try for the keyboard again, the lock keeps saying so.
    settle = time.monotonic() + 1.0 * Deadline.scale
    while time.monotonic() < settle:
        check(warning(), f"the warning went while the keyboard was another's: {shown.labels()!r}")
        check(not ready(edit), "the password edit is ready while the keyboard is another's")
        time.sleep(0.1)
    check_equal(edit.text(), "", "the password edit's text")

    rival.say("release")
    typed = " ".join(rival.hear("released"))
    print(f"  the program holding the keyboard got {typed!r}", flush=True)
    check_equal(typed, "segredo1", "what was typed while the other program held the keyboard")
    t0 = time.monotonic()
    Deadline.wait("the warning to go and the edit to be ready",
                  lambda: not warning() and ready(edit) and edit.has("focused"), 5.0, 0.01)
    back = time.monotonic() - t0
    print(f"  the edit was ready {back * 1000:.0f} ms after the keyboard was let go", flush=True)
    check(back <= 1.0 or j.options.memcheck,
          f"the edit was ready only {back * 1000:.0f} ms after the keyboard was let go")
    lock_window(p)
    type_password(p, "580vqm")
    unlocked(p)


def desktop_state(s):
    return (len(s.mapped_windows(MAIN_TITLE)), s.run(["xprop", "-root", "_NET_CURRENT_DESKTOP"]).strip(),
            s.run(["xprop", "-root", "_NET_SHOWING_DESKTOP"]).strip())


# openbox's own keys that would take the desktop from under the lock, and the
# keys that undo each.
DESKTOP_KEYS = (("super+d", "super+d"), ("ctrl+alt+Right", "ctrl+alt+Left"))


@journey
def lock_pointer_held_by_another(j):
    """With the pointer held by another program when the lock comes, the lock
    still holds the keyboard: a third program never takes it in 2 s of
    trying, and the window manager's desktop keys do nothing."""
    p = j.new_program()
    p.start()
    # The keys work on this desktop, or their doing nothing would prove nothing.
    before = desktop_state(j.s)

    def press_until(key, what, done):
        # A window manager busy with something else may miss the first press;
        # a user presses again.
        j.s.key(key)
        try:
            Deadline.wait(what, done, 3.0)
        except JourneyFailure:
            j.s.key(key)
            Deadline.wait(what, done)

    for key, undo in DESKTOP_KEYS:
        press_until(key, f"{key} to change the desktop", lambda: desktop_state(j.s) != before)
        press_until(undo, f"{undo} to give the desktop back", lambda: desktop_state(j.s) == before)
    activate(j.s, j.s.mapped_windows(MAIN_TITLE)[0])
    Deadline.wait("the main window to be active", lambda: p.main_window().has("active"))

    rival = lock_while_held(p, "pointer", lambda box: j.s.key("Return"))
    shield = lock_window(p)
    racer = Rival(j.s, "race")
    racer.hear("ready")
    racer.say("go")
    racer.hear("racing")
    time.sleep(2.0)
    racer.say("stop")
    attempts, taken = map(int, racer.hear("raced"))
    print(f"  another program took the keyboard {taken} times in {attempts} tries", flush=True)
    check_equal(taken, 0, "times another program took the keyboard from the lock")

    for key, _ in DESKTOP_KEYS:
        j.s.key(key)
        still_locked(p, shield)
        check_equal(desktop_state(j.s), before, f"the desktop after {key}")
    rival.say("release")
    rival.hear("released")
    # Super+d left its d in the edit.
    j.s.key("ctrl+a", "BackSpace")
    type_password(p, "580vqm")
    unlocked(p)


@journey
def lock_box_close_gap(j):
    """When Enter closes the wrong password's box, the keyboard goes from the
    box back to the lock with no moment in between: a program trying for it
    every 2 ms from just before Enter never gets it, in 10 tries."""
    p = j.new_program()
    p.start()
    lock(p)
    shield = lock_window(p)
    racer = Rival(j.s, "race")
    racer.hear("ready")
    taken = []
    for _ in range(10):
        wrong_password_box(p, shield)
        racer.say("go")
        racer.hear("racing")
        j.s.key("Return")
        Deadline.wait("the box to close", lambda: not j.s.mapped_windows(APP_TITLE))
        lock_in_place(j.s, shield, 1.0 * Deadline.scale)
        racer.say("stop")
        taken.append(int(racer.hear("raced")[1]))
        lock_window(p)
    print(f"  another program took the keyboard as the box closed in {sum(map(bool, taken))} of {len(taken)} "
          f"tries, {sum(taken)} times in all: {taken}", flush=True)
    check_equal(sum(taken), 0, "times another program took the keyboard as the box closed")
    type_password(p, "580vqm")
    unlocked(p)


# Where other programs' windows go on the lock: well clear of the password
# panel, where the first rows sampled cross them.
OVER_THE_LOCK = (100, 40, 300, 120)


def report_times(what, times, limits, memcheck):
    """Prints the median, p90 and max of `times` (seconds); checks p90 and
    max against `limits` unless under memcheck."""
    figures = statistics.median(times), percentile(times, 0.9), max(times)
    print(f"  {what}: median {figures[0] * 1000:.1f} ms, p90 {figures[1] * 1000:.1f} ms, "
          f"max {figures[2] * 1000:.1f} ms over {len(times)} tries "
          f"({', '.join(f'{t * 1000:.0f}' for t in times)})", flush=True)
    return [f"{what}: {name} {value * 1000:.1f} ms > {limit * 1000:.0f} ms"
            for name, value, limit in zip(("p90", "max"), figures[1:], limits)
            if value > limit and not memcheck]


@journey
def lock_mended_fast(j):
    """What another program does to the lock with X alone (a window of its
    own mapped above it, the lock unmapped or moved) shows for a moment at
    most: the screen outside the password panel is white again within 20 ms
    (p90) and 50 ms at worst, over 15 tries of each."""
    from Xlib import X, display
    p = j.new_program()
    p.start()
    lock(p)
    shield = lock_window(p)
    rival = display.Display(j.s.env["DISPLAY"])
    refused = []
    rival.set_error_handler(lambda error, request: refused.append(error))
    screen = rival.screen()
    lock_of_rival = rival.create_resource_object("window", shield)
    sampler = Sampler(j.s)
    outside = rows((0, 0, *j.s.screen_size()), panel=PANEL_ON_1366x768)

    def window_above():
        window = screen.root.create_window(*OVER_THE_LOCK, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
                                           background_pixel=screen.black_pixel, override_redirect=True)
        window.map()
        window.configure(stack_mode=X.Above)
        return window.destroy

    acts = {
        "another program's window above the lock": window_above,
        "the lock unmapped": lock_of_rival.unmap,
        "the lock moved": lambda: lock_of_rival.configure(x=200, y=200),
    }
    failures = []
    for what, act in acts.items():
        times, shown, periods = [], 0, []
        for _ in range(15):
            # At any moment of the lock's 300 ms tick.
            time.sleep(random.uniform(0, 0.3))
            undo = act()
            rival.sync()
            t0 = time.monotonic()
            check(not refused, f"the X server refused {what}: {refused}")
            back, seen, period = sampler.until_white(outside, t0, 2.0 * Deadline.scale)
            times.append(back)
            shown += seen
            periods.append(period)
            if undo:
                undo()
                rival.sync()
            lock_in_place(j.s, shield, 1.0 * Deadline.scale)
            Deadline.wait("the screen to be white", lambda: sampler.white(outside), 1.0, 0.01)
        check_covered(j.s, f"after {what}")
        print(f"  {what}: showed in {shown} of 15 tries; a sample took {statistics.median(periods) * 1000:.1f} ms",
              flush=True)
        failures += report_times(what, times, (0.020, 0.050), j.options.memcheck)
    rival.close()
    check(not failures, "; ".join(failures))
    type_password(p, "580vqm")
    unlocked(p)


@journey
def lock_window_that_fights(j):
    """A window of another program that raises itself whenever anything
    covers it shows over the lock in at most 5 % of 3 s of samples."""
    p = j.new_program()
    p.start()
    lock(p)
    shield = lock_window(p)
    sampler = Sampler(j.s)
    x, y, width, height = OVER_THE_LOCK
    point = (x + width // 2, y + height // 2, 1, 1)
    fighter = Rival(j.s, "fight", *OVER_THE_LOCK, 3)
    fighter.hear("shown")
    samples = shown = 0
    end = time.monotonic() + 3.0
    t0 = time.monotonic()
    while time.monotonic() < end:
        shown += int(sampler.colours(point)[0]) == 0xff0000
        samples += 1
        time.sleep(0.001)
    period = (time.monotonic() - t0) / samples
    raises = int(fighter.hear("fought")[0])
    print(f"  the other window showed in {shown} of {samples} samples ({100 * shown / samples:.1f} %), "
          f"a sample every {period * 1000:.1f} ms; it raised itself {raises} times", flush=True)
    check(shown <= 0.05 * samples or j.options.memcheck,
          f"the other window showed in {100 * shown / samples:.1f} % of the samples")
    still_locked(p, shield, 0)
    check_covered(j.s, "after the fight")
    type_password(p, "580vqm")
    unlocked(p)


# A new screen beside the two of the session, on a part of the X screen that
# no screen showed before.
NEW_SCREEN = (1024, 768, 2390, 0)


@journey
def lock_monitor_added(j):
    """A screen that comes while locked is covered within half a second;
    the password panel stays on the primary screen."""
    p = j.new_program()
    p.start()
    lock(p)
    shield = lock_window(p)
    sampler = Sampler(j.s)
    width, height, x, y = NEW_SCREEN
    region = rows((x, y, width, height))
    check(not sampler.white(region), "the part of the X screen for the new screen is white before it comes")
    t0 = time.monotonic()
    j.s.run(["xrandr", "--setmonitor", "tela3", f"{width}/{width // 4}x{height}/{height // 4}+{x}+{y}", "none"],
            check_rc=True)
    Deadline.wait("the new screen to be white", lambda: sampler.white(region), 5.0, 0.005)
    took = time.monotonic() - t0
    print(f"  the new screen was white {took * 1000:.0f} ms after it came", flush=True)
    check(took <= 0.5 or j.options.memcheck, f"the new screen was white only after {took * 1000:.0f} ms")
    covers = [w for w in j.s.windows_of(p.proc.pid) if j.s.geometry(w) == (x, y, width, height)]
    check_equal(len(covers), 1, "covers of the new screen")
    check(j.s.unmanaged(covers[0]), "the cover of the new screen is in the window manager's hands")
    check_equal(j.s.geometry(shield), (0, 0, *j.s.screen_size()), "the lock's place")
    lock_window(p)
    check_covered(j.s, "with the new screen")
    type_password(p, "580vqm")
    unlocked(p)
    Deadline.wait("the new screen's cover to go", lambda: covers[0] not in j.s.windows_of(p.proc.pid))


# Main-menu items whose action, done while locked, would open a box over the
# lock or end the program under it. "Sair" comes last.
REFUSED_ITEMS = ("Alterar Senha", "Bloquear", "Novo Avento [OFF]", "Sair")


@journey
def lock_accessible_actions_refused(j):
    """While locked, the main window's menu items can still be read through
    the accessibility bus, but doing their actions there does nothing: no
    box, the program runs on, still locked."""
    p = j.new_program()
    p.start()
    lock(p)
    shield = lock_window(p)
    windows = p.windows()
    bar = p.main_window().find(role="menu bar")
    items = {item.name: item for item in bar.find_all(role="menu item") if item.acc.childCount == 0}
    check(set(REFUSED_ITEMS) <= set(items), f"the menu items read while locked: {sorted(items)!r}")
    for name in REFUSED_ITEMS:
        items[name].act()
        settle = time.monotonic() + 1.0 * Deadline.scale
        while time.monotonic() < settle:
            check(p.alive(), f"the program ended after {name!r} was done through the accessibility bus")
            check_equal(p.windows(), windows, f"the program's windows after {name!r}")
            time.sleep(0.1)
        still_locked(p, shield, 0)
    type_password(p, "580vqm")
    unlocked(p)


SESSIONS["lock_monitor_added"] = dict(screen="3414x768x24", monitors=TWO_SCREENS["monitors"])
