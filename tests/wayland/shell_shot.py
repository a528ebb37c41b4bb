#!/usr/bin/python3
"""A picture of what gnome-shell shows, taken by gnome-shell itself.

    shell_shot.py FILE.png

The shell gives pictures only to the screenshot tools it knows, by their bus
names; on the session's private bus this script takes such a name first.
"""

import sys

from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                      GLib.Variant("(su)", ("org.gnome.Screenshot", 4)), None, Gio.DBusCallFlags.NONE, -1, None)
if owned.unpack()[0] != 1:
    sys.exit("shell_shot: the screenshot tool's name is taken")
ok, _ = bus.call_sync("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                       "Screenshot", GLib.Variant("(bbs)", (False, False, sys.argv[1])), None,
                       Gio.DBusCallFlags.NONE, 20000, None).unpack()
if not ok:
    sys.exit("shell_shot: the shell took no picture")
