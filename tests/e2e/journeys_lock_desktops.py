"""Journeys through the screen lock on desktops: a panel, the window
managers, a second screen, the window manager's keys and requests, and
another program's window beside the lock."""

import time

from driver import APP_TITLE, LOCK_TITLE, MAIN_TITLE, Deadline, check, check_equal
from journeys_lock import check_covered, lock, lock_in_place, lock_window, type_password, unlocked
from journeys_shared import JOURNEYS, SESSIONS, edit_text, event_fields, journey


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


def pager_activates(s, window):
    """What a task bar sends when the user clicks a window's entry; back once
    the window manager has done what it does with it (two of the lock's
    ticks)."""
    s.run(["xdotool", "windowactivate", str(window)])
    time.sleep(0.7)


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
            # A task bar asks the window manager to activate the main window
            # (its entry clicked): once the lock has the focus again, granted
            # or not, the password reaches it.
            pager_activates(j.s, main_window)
            lock_in_place(j.s, shield, 1.0 * Deadline.scale)
            # The focus given to the main window, which takes nothing while
            # locked (what a window manager that grants such a request late
            # does): the lock takes it back at once, not at its next tick
            # (300 ms), and the password typed then reaches it. metacity
            # gives it to the main window again as the lock takes it: there
            # only the password is checked.
            j.s.run(["xdotool", "windowfocus", str(main_window)])
            t0 = time.monotonic()
            lock_in_place(j.s, shield, 1.0 * Deadline.scale)
            back = time.monotonic() - t0
            print(f"  the focus back from the main window in {back * 1000:.0f} ms", flush=True)
            if j.s.wm == "metacity":
                time.sleep(0.35)
                lock_in_place(j.s, shield, 1.0 * Deadline.scale)
            else:
                check(back <= 0.15 * Deadline.scale or j.options.memcheck,
                      f"the focus came back from the main window after {back * 1000:.0f} ms")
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
    # The same over a box.
    pager_activates(j.s, main_window)
    box_in_front(j.s, box_window, shield, 1.0 * Deadline.scale)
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
