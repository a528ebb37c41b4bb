"""Journeys through the screen lock's basics: locking and unlocking, and the
password. Other areas lock and unlock with the steps here; the lock on
desktops and other programs against it are in journeys_lock_desktops and
journeys_lock_rivals."""

import os
import tempfile
import time

from driver import LOCK_TITLE, MAIN_TITLE, Deadline, check, check_equal
from journeys_shared import config_value, journey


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
