"""Journeys where other programs act against the screen lock: holding the
keyboard or the pointer, racing it for the keyboard, mapping windows over
it, unmapping or moving it, a window that fights it, a screen that comes,
and menu actions done through the accessibility bus."""

import random
import statistics
import time

from driver import APP_TITLE, LOCK_TITLE, MAIN_TITLE, Deadline, JourneyFailure, check, check_equal
from journeys_lock import PANEL_ON_1366x768, check_covered, lock, lock_in_place, lock_window, type_password, unlocked
from journeys_lock_desktops import TWO_SCREENS, activate, still_locked, wrong_password_box
from journeys_shared import SESSIONS, journey
from rival_tools import Rival, Sampler, report_times, rows


def ready(edit):
    """Whether the edit takes typing."""
    return edit.has("enabled") and edit.has("sensitive") and edit.has("editable")


def lock_while_held(p, what, confirm):
    """Bloquear, with `what` ("keyboard" or "pointer") held by another program
    from the moment the "Verificação" box is up; `confirm(box)` then confirms
    the box without it. Returns that other program."""
    p.menu("Vida", "Super Bloqueio", "Bloquear")
    box = p.box("Verificação")
    # The box placed and given the focus before the other program takes
    # hold. Taking the keyboard takes the focus from the box as well (X
    # tells it so); a box that got the focus only after the grab would
    # stay active, and which of the two came first was a race.
    Deadline.wait("the box to be active", lambda: box.has("active"))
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
    rival = lock_while_held(p, "keyboard", lambda box: p.press_ok(box, active=False))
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


def window_above(rival, rect, painting=None):
    """Another program's black override-redirect window mapped at `rect`,
    above every window, asking a compositing manager for `painting`
    (_NET_WM_BYPASS_COMPOSITOR) if given; returns what takes it away."""
    from Xlib import X
    screen = rival.screen()
    window = screen.root.create_window(*rect, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
                                       background_pixel=screen.black_pixel, override_redirect=True)
    if painting is not None:
        from Xlib import Xatom
        window.change_property(rival.intern_atom("_NET_WM_BYPASS_COMPOSITOR"), Xatom.CARDINAL, 32, [painting])
    window.map()
    window.configure(stack_mode=X.Above)
    return window.destroy


def mending_times(j, shield, acts, tries=15):
    """Each of `acts` (what another program does to the lock, by name; each
    returns what undoes it, or None) `tries` times, at any moment of the
    lock's 300 ms tick: how long anything but the lock showed outside the
    password panel. Without a compositing manager the X server draws at once,
    so that is the time until the screen is white again; under one, which
    paints a frame or more later, the time from the first sample that saw
    anything else to the last, watched for a quarter of a second. Returns
    what went over 20 ms at the 90th percentile or 50 ms at worst."""
    composited = j.s.compositing()
    sampler = Sampler(j.s)
    outside = rows((0, 0, *j.s.screen_size()), panel=PANEL_ON_1366x768)
    failures = []
    for what, act in acts.items():
        times, shown, periods, painted_over = [], 0, [], []
        for _ in range(tries):
            # At any moment of the lock's 300 ms tick.
            time.sleep(random.uniform(0, 0.3))
            undo = act()
            t0 = time.monotonic()
            if composited:
                first, last, period = sampler.shown_between(outside, t0, 0.25 * Deadline.scale)
                seen = first is not None
                # Seen from one sample to another: shown for up to a sample more.
                times.append(last - first + period if seen else 0.0)
                painted_over.append(last if seen else 0.0)
            else:
                back, seen, period = sampler.until_white(outside, t0, 2.0 * Deadline.scale)
                times.append(back)
            shown += seen
            periods.append(period)
            if undo:
                undo()
            lock_in_place(j.s, shield, 1.0 * Deadline.scale)
            Deadline.wait("the screen to be white", lambda: sampler.white(outside), 1.0, 0.01)
        check_covered(j.s, f"after {what}")
        print(f"  {what}: showed in {shown} of {tries} tries; a sample took {statistics.median(periods) * 1000:.1f} ms",
              flush=True)
        if composited:
            print(f"  {what}: last seen, from the other program's request: "
                  f"{', '.join(f'{t * 1000:.0f}' for t in painted_over)} ms", flush=True)
        failures += report_times(what, times, (0.020, 0.050), j.options.memcheck)
    return failures


def rival_display(j):
    """Another program's own connection to the X server, whose requests are
    all synced and none refused; closed with the journey."""
    from Xlib import display
    rival = display.Display(j.s.env["DISPLAY"])
    refused = []
    rival.set_error_handler(lambda error, request: refused.append(error))

    def synced(act):
        def done():
            undo = act()
            rival.sync()
            check(not refused, f"the X server refused another program's request: {refused}")
            return synced(undo) if undo else None
        return done

    j.cleanups.append(rival.close)
    return rival, synced


@journey
def lock_mended_fast(j):
    """What another program does to the lock with X alone (a window of its
    own mapped above it, the lock unmapped or moved) shows for a moment at
    most: the screen outside the password panel is white again within 20 ms
    (p90) and 50 ms at worst, over 15 tries of each."""
    p = j.new_program()
    p.start()
    lock(p)
    shield = lock_window(p)
    rival, synced = rival_display(j)
    lock_of_rival = rival.create_resource_object("window", shield)
    failures = mending_times(j, shield, {
        "another program's window above the lock": synced(lambda: window_above(rival, OVER_THE_LOCK)),
        "the lock unmapped": synced(lock_of_rival.unmap),
        "the lock moved": synced(lambda: lock_of_rival.configure(x=200, y=200)),
    })
    check(not failures, "; ".join(failures))
    type_password(p, "580vqm")
    unlocked(p)


def fought_share(j, seconds=3):
    """A window of another program that raises itself whenever anything
    covers it, for `seconds`: the share of samples where it showed."""
    sampler = Sampler(j.s)
    x, y, width, height = OVER_THE_LOCK
    point = (x + width // 2, y + height // 2, 1, 1)
    fighter = Rival(j.s, "fight", *OVER_THE_LOCK, seconds)
    fighter.hear("shown")
    samples = shown = 0
    end = time.monotonic() + seconds
    t0 = time.monotonic()
    while time.monotonic() < end:
        shown += int(sampler.colours(point)[0]) == 0xff0000
        samples += 1
        time.sleep(0.001)
    period = (time.monotonic() - t0) / samples
    raises = int(fighter.hear("fought")[0])
    print(f"  the other window showed in {shown} of {samples} samples ({100 * shown / samples:.1f} %), "
          f"a sample every {period * 1000:.1f} ms; it raised itself {raises} times", flush=True)
    return shown / samples


@journey
def lock_window_that_fights(j):
    """A window of another program that raises itself whenever anything
    covers it shows over the lock in at most 5 % of 3 s of samples."""
    p = j.new_program()
    p.start()
    lock(p)
    shield = lock_window(p)
    share = fought_share(j)
    check(share <= 0.05 or j.options.memcheck, f"the other window showed in {100 * share:.1f} % of the samples")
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
