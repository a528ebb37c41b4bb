#!/usr/bin/python3
"""A picture of what kwin shows, taken by kwin itself.

    kwin_shot.py FILE.png

kwin writes the picture's pixels into a pipe while it answers the call (so
the pipe is read meanwhile); their size and layout come in the answer. kwin
gives pictures only to the programs it trusts, or to any when started with
KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1, as the journey starts it.
"""

import os
import subprocess
import sys
import threading

from gi.repository import Gio, GLib

# QImage's 32-bit formats (RGB32, ARGB32, ARGB32_Premultiplied): B, G, R, A
# in memory on this machine.
BGRA_FORMATS = (4, 5, 6)

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
read_end, write_end = os.pipe()
data = bytearray()


def drain():
    while chunk := os.read(read_end, 1 << 20):
        data.extend(chunk)


reader = threading.Thread(target=drain)
reader.start()
fds = Gio.UnixFDList.new_from_array([write_end])
reply, _ = bus.call_with_unix_fd_list_sync(
    "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
    GLib.Variant("(iiuua{sv}h)", (0, 0, 1366, 768, {}, 0)), None, Gio.DBusCallFlags.NONE, 20000, fds, None)
# kwin holds its own copy of the write end; once it is done the pipe ends.
fds = None
reader.join(timeout=20)
info = reply.unpack()[0]
width, height, stride = info["width"], info["height"], info["stride"]
if info.get("type") != "raw" or info.get("format") not in BGRA_FORMATS or len(data) < stride * height:
    sys.exit(f"kwin_shot: a picture this script cannot read: {info}, {len(data)} bytes")
rows = b"".join(bytes(data[y * stride:y * stride + width * 4]) for y in range(height))
subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", "bgra:-", "-alpha", "off", sys.argv[1]],
               input=rows, check=True)
