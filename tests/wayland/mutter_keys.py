#!/usr/bin/python3
"""Keys through mutter's own input, as a remote desktop sends them: a
RemoteDesktop session on the session bus, one key symbol after another.

    mutter_keys.py hold     keeps a keyboard there until ended: a headless
                            compositor has none of its own, and takes the
                            keyboard from every window when the last one goes
    mutter_keys.py KEY...   KEY: a name below (Return, Alt, Down, ...), a chord of
                            them (Alt+Tab: held in order, let go in reverse; a
                            letter stands for its own key: Super+a),
                            sleepSECONDS, or =TEXT for its letters; or the
                            pointer's: moveDX,DY (moved by so many pixels) and
                            click (its left button, where it is)
"""

import sys
import time

from gi.repository import Gio, GLib

KEYSYMS = {
    "Return": 0xff0d, "Alt": 0xffe9, "Down": 0xff54, "Right": 0xff53, "Shift": 0xffe1, "BackSpace": 0xff08,
    "Tab": 0xff09, "Escape": 0xff1b, "Super": 0xffeb, "Ctrl": 0xffe3, "Up": 0xff52, "F2": 0xffbf, "Print": 0xff61,
}
BTN_LEFT = 0x110  # the kernel's code for a mouse's left button
SERVICE = "org.gnome.Mutter.RemoteDesktop"

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(path, interface, method, args=None):
    return bus.call_sync(SERVICE, path, interface, method, args, None, Gio.DBusCallFlags.NONE, -1, None)


# The compositor may still be starting: its service is waited for.
for _ in range(100):
    try:
        session = call("/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession").unpack()[0]
        break
    except GLib.Error:
        time.sleep(0.1)
else:
    sys.exit("mutter_keys: the compositor offers no RemoteDesktop service")
call(session, SERVICE + ".Session", "Start")
time.sleep(0.3)


def press(keysym, down):
    call(session, SERVICE + ".Session", "NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, down)))


# The first key of a new virtual keyboard may go to its key map alone: a
# Shift goes first.
if sys.argv[1:] == ["hold"]:
    press(KEYSYMS["Shift"], True)
    press(KEYSYMS["Shift"], False)
    GLib.MainLoop().run()
for word in ["Shift"] + sys.argv[1:]:
    if word.startswith("sleep"):
        time.sleep(float(word[5:]))
        continue
    if word.startswith("move"):
        dx, dy = (float(v) for v in word[4:].split(","))
        call(session, SERVICE + ".Session", "NotifyPointerMotionRelative", GLib.Variant("(dd)", (dx, dy)))
        time.sleep(0.1)
        continue
    if word == "click":
        for down in (True, False):
            call(session, SERVICE + ".Session", "NotifyPointerButton", GLib.Variant("(ib)", (BTN_LEFT, down)))
            time.sleep(0.05)
        time.sleep(0.05)
        continue
    if word.startswith("="):
        strokes = [[ord(c)] for c in word[1:]]
    else:
        strokes = [[KEYSYMS[name] if len(name) > 1 else ord(name) for name in word.split("+")]]
    for chord in strokes:
        for keysym in chord:
            press(keysym, True)
            time.sleep(0.04)
        for keysym in reversed(chord):
            press(keysym, False)
            time.sleep(0.04)
        time.sleep(0.06)
call(session, SERVICE + ".Session", "Stop")
