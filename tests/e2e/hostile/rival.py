#!/usr/bin/python3
"""Another program on the display, doing to the lock what X lets any
program of the same user do. It talks a line at a time: orders on its
standard input, what it did on its standard output.

    rival.py keyboard   holds the keyboard from its start, "held", until it
                        reads "release": "released KEYS", what it was typed
    rival.py pointer    the same with the pointer: "held", then "released"
    rival.py race       on "go", tries to take the keyboard every 2 ms (each
                        time it gets it, it lets go at once) until "stop" and
                        for at least 400 ms: "raced ATTEMPTS TAKEN"
    rival.py fight X Y W H SECONDS
                        a red window that no window manager manages, raised
                        again whenever anything covers any of it: "shown",
                        then after SECONDS "fought RAISES"
"""

import os
import select
import sys
import time

from Xlib import X, display


def say(*words):
    print(*words, flush=True)


def ordered(word, timeout=0.0):
    """Whether `word` is the next order, waiting at most `timeout` seconds.
    The end of the orders counts as any order."""
    if select.select([sys.stdin], [], [], timeout)[0]:
        line = sys.stdin.readline()
        return not line or line.strip() == word
    return False


def hold(d, what):
    root = d.screen().root
    # Should another program have it, tries again for a while.
    limit = time.monotonic() + 5
    while True:
        if what == "keyboard":
            status = root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
        else:
            status = root.grab_pointer(False, X.ButtonPressMask | X.ButtonReleaseMask, X.GrabModeAsync,
                                       X.GrabModeAsync, X.NONE, X.NONE, X.CurrentTime)
        if status == X.GrabSuccess:
            break
        if time.monotonic() > limit:
            sys.exit(f"could not take the {what}: status {status}")
        time.sleep(0.01)
    say("held")
    typed = []
    x_events = d.fileno()
    while True:
        ready = select.select([sys.stdin, x_events], [], [])[0]
        while d.pending_events():
            event = d.next_event()
            if event.type == X.KeyPress:
                keysym = d.keycode_to_keysym(event.detail, 1 if event.state & X.ShiftMask else 0)
                if 0x20 <= keysym < 0x7f:  # printable ASCII
                    typed.append(chr(keysym))
        if sys.stdin in ready and ordered("release"):
            break
    if what == "keyboard":
        d.ungrab_keyboard(X.CurrentTime)
    else:
        d.ungrab_pointer(X.CurrentTime)
    d.sync()
    say("released", "".join(typed))


def race(d):
    root = d.screen().root
    for order in iter(sys.stdin.readline, ""):
        if order.strip() != "go":
            continue
        attempts = taken = 0
        start = time.monotonic()
        stopped = False
        while not stopped or time.monotonic() - start < 0.4:
            attempts += 1
            if root.grab_keyboard(False, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime) == X.GrabSuccess:
                taken += 1
                d.ungrab_keyboard(X.CurrentTime)
                d.sync()
            if attempts == 1:
                say("racing")
            if stopped:
                time.sleep(0.002)
            else:
                stopped = ordered("stop", 0.002)
        say("raced", attempts, taken)


def fight(d, x, y, width, height, seconds):
    screen = d.screen()
    red = screen.default_colormap.alloc_color(0xffff, 0, 0).pixel
    window = screen.root.create_window(x, y, width, height, 0, screen.root_depth, X.InputOutput, X.CopyFromParent,
                                       background_pixel=red, override_redirect=True,
                                       event_mask=X.VisibilityChangeMask)
    window.set_wm_name("rival")
    window.map()
    window.configure(stack_mode=X.Above)
    d.sync()
    say("shown")
    raises = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        left = max(0.0, end - time.monotonic())
        if not d.pending_events() and not select.select([d.fileno()], [], [], left)[0]:
            continue
        event = d.next_event()
        if event.type == X.VisibilityNotify and event.state != X.VisibilityUnobscured:
            window.configure(stack_mode=X.Above)
            d.flush()
            raises += 1
    window.destroy()
    d.sync()
    say("fought", raises)


def main():
    d = display.Display(os.environ["DISPLAY"])
    what = sys.argv[1]
    if what in ("keyboard", "pointer"):
        hold(d, what)
    elif what == "race":
        say("ready")
        race(d)
    elif what == "fight":
        fight(d, *map(int, sys.argv[2:7]))
    else:
        sys.exit(f"unknown order {what!r}")


if __name__ == "__main__":
    main()
