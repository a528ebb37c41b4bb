"""Journeys of the lock under window managers that composite: what shows on
the screen there is what the compositing manager paints, which need not
follow the X server's stacking, so other programs' windows are looked for
on the screen itself."""

import random
import time

from journeys_lock import check_covered, lock, lock_window, type_password, unlocked
from journeys_lock_desktops import still_locked
from journeys_lock_rivals import OVER_THE_LOCK, fought_share, mending_times, rival_display, window_above
from journeys_shared import JOURNEYS, SESSIONS
from driver import LOCK_TITLE, Deadline, check, check_equal
from rival_tools import Sampler, rows

# The desktops' own keys: switching windows, the Overview or menu, a run
# box, another workspace, closing, the start menu.
DESKTOP_KEYS = ("alt+Tab", "super", "alt+F2", "ctrl+alt+Right", "alt+F4", "ctrl+Escape")


def full_screen_share(j, rival, synced, windows=5, seconds=2.0):
    """Another program's override-redirect window over the whole screen,
    mapped above the lock through `rival` (see rival_display), `windows`
    times: the share of the samples of `seconds` after each in which the
    screen was not all white outside the middle, where the password panel
    is, over all of them."""
    width, height = j.s.screen_size()
    sampler = Sampler(j.s)
    # Rows well above and below the password panel.
    watched = rows((0, 0, width, 300)) + rows((0, 460, width, height - 460))
    samples = shown = 0
    shares = []
    for _ in range(windows):
        time.sleep(random.uniform(0, 0.3))  # at any moment of the lock's tick
        undo = synced(lambda: window_above(rival, (0, 0, width, height)))()
        before = samples, shown
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            shown += not sampler.white(watched)
            samples += 1
            time.sleep(0.0005)
        undo()
        shares.append(100 * (shown - before[1]) / (samples - before[0]))
        Deadline.wait("the screen to be white", lambda: sampler.white(watched), 1.0, 0.01)
    share = shown / samples
    print(f"  another program's full-screen window showed in {shown} of {samples} samples ({100 * share:.1f} %) "
          f"of {windows} times {seconds:.0f} s ({', '.join(f'{s:.1f}' for s in shares)} %)", flush=True)
    return share


def lock_composited(j):
    """Under a compositing window manager: another program's small window
    mapped above the lock is covered within 20 ms (p90) and 50 ms at worst;
    a window that raises itself whenever covered shows in at most 5 % of
    3 s; its full-screen one shows in at most 2 % of five times 2 s; the
    desktop's keys do nothing, and the password, typed as soon as another
    window came, opens the lock."""
    check(j.s.compositing(), "no compositing manager draws the screen")
    p = j.new_program()
    p.start()
    lock(p)
    shield = lock_window(p)
    rival, synced = rival_display(j)
    failures = mending_times(j, shield, {
        "another program's window above the lock": synced(lambda: window_above(rival, OVER_THE_LOCK)),
    })
    share = fought_share(j)
    if share > 0.05 and not j.options.memcheck:
        failures.append(f"a window raising itself showed in {100 * share:.1f} % of 3 s")
    # Last: a manager that stops painting for another program's full-screen
    # window (xfwm4) has the lock drawn straight from then on, where the X
    # server's stacking alone decides, and a window raising itself whenever
    # covered would win most of the time.
    share = full_screen_share(j, rival, synced)
    if share > 0.02 and not j.options.memcheck:
        failures.append(f"another program's full-screen window showed in {100 * share:.1f} % of five times 2 s")
    check(not failures, "; ".join(failures))
    for key in DESKTOP_KEYS:
        j.s.key(key)
        still_locked(p, shield, 0.3)
        check_covered(j.s, f"after {key}")
    # Typed at once after another program's window came: every key reaches
    # the lock, however it was mended. That window asked to be painted
    # straight, and asks it again once the lock has gone.
    undo = synced(lambda: window_above(rival, OVER_THE_LOCK, painting=1))()
    time.sleep(0.05)
    type_password(p, "580vqm")
    Deadline.wait("the lock to go", lambda: not j.s.mapped_windows(LOCK_TITLE), 10)
    check_equal(painting_asked(rival), [[1]], "what the other program's window asks of the compositing manager")
    undo()
    unlocked(p)


def painting_asked(rival):
    """What each window of `rival`'s on the root asks a compositing manager
    (_NET_WM_BYPASS_COMPOSITOR), None where nothing."""
    from Xlib import X
    info = rival.display.info
    bypass = rival.intern_atom("_NET_WM_BYPASS_COMPOSITOR")
    asked = []
    for window in rival.screen().root.query_tree().children:
        if window.id & ~info.resource_id_mask == info.resource_id_base:
            value = window.get_full_property(bypass, X.AnyPropertyType)
            asked.append(list(value.value) if value else None)
    return asked


def lock_composited_after_run_box(j):
    """The same, on a shell whose run box (Alt+F2) was opened and closed
    before the lock: gnome-shell then paints a full-screen window straight
    to the screen again, which it does not in a fresh session."""
    j.s.key("alt+F2")
    time.sleep(1.0)
    j.s.key("Escape")
    time.sleep(1.0)
    lock_composited(j)


for _wm in ("gnome-shell", "mutter", "muffin", "xfwm4-compositing", "picom"):
    JOURNEYS[f"lock_composited_on_{_wm}"] = lock_composited
    SESSIONS[f"lock_composited_on_{_wm}"] = dict(wm=_wm)
JOURNEYS["lock_composited_on_gnome-shell_after_run_box"] = lock_composited_after_run_box
SESSIONS["lock_composited_on_gnome-shell_after_run_box"] = dict(wm="gnome-shell")
