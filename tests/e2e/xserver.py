"""What the X server shows and what it is asked, read and sent on a session's
display: commands run there, the mapped windows and their stacking, places
and pictures, and the window manager's requests that any program may make."""

import re
import subprocess

from base import JourneyFailure


class XServer:
    """Part of Session: the X server of its display. Reads `env` (the
    display's environment, None before the start), `screen` (the X screen's
    size, "WIDTHxHEIGHTxDEPTH") and `monitors` from the session."""

    def run(self, argv, check_rc=False):
        done = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)
        if check_rc and done.returncode != 0:
            raise JourneyFailure(f"{' '.join(argv)} failed: {done.stderr.strip()}")
        return done.stdout

    def _x(self):
        if getattr(self, "_xdisplay", None) is None:
            from Xlib import display
            self._xdisplay = display.Display(self.env["DISPLAY"])
        return self._xdisplay

    def _close_x(self):
        """Closes the connection of _x(), if one was opened."""
        if getattr(self, "_xdisplay", None) is not None:
            self._xdisplay.close()
            self._xdisplay = None

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True, timeout=30)

    def pixels(self, x, y, width, height):
        """The screen's colours in a rectangle, as rows of (r, g, b)."""
        import numpy
        raw = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8",
                              "rgb:-"], env=self.env, capture_output=True, timeout=30, check=True).stdout
        return numpy.frombuffer(raw, dtype=numpy.uint8).reshape(height, width, 3)

    def frame_geometry(self, window):
        """A window's outer rectangle with the window manager's frame:
        x, y, width, height."""
        x, y, width, height = self.geometry(window)
        extents = re.search(r"= (\d+), (\d+), (\d+), (\d+)", self.run(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"]))
        left, right, top, bottom = map(int, extents.groups()) if extents else (0, 0, 0, 0)
        return x - left, y - top, width + left + right, height + top + bottom

    # ---- what the X server shows -----------------------------------------

    def mapped_windows(self, title):
        """Ids of the mapped windows captioned exactly `title`, in the
        compositing overlay too (see overlay_windows)."""
        pattern = "^" + re.escape(title) + "$"
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", pattern])
        found = [int(w) for w in out.split()]
        return found or [w.id for w in self.overlay_windows() if w.get_wm_name() == title]

    def compositing(self):
        """Whether a compositing manager draws the screen."""
        d = self._x()
        return d.get_selection_owner(d.intern_atom(f"_NET_WM_CM_S{d.get_default_screen()}")) != 0

    def overlay_windows(self):
        """The shown windows inside the Composite extension's overlay window,
        bottom first: where a lock puts itself, above every other window and
        out of sight of the root's window list. Asking for the overlay holds
        it, so it is given back at once."""
        from Xlib import X
        from Xlib.protocol import rq
        d = self._x()
        # A compositing manager draws the screen in the overlay: then it is
        # the manager's, and a lock stays among the root's windows.
        if not d.has_extension("Composite") or self.compositing():
            return []

        class ReleaseOverlayWindow(rq.Request):
            _request = rq.Struct(rq.Card8("opcode"), rq.Opcode(8), rq.RequestLength(), rq.Window("window"))

        root = d.screen().root
        overlay = root.composite_get_overlay_window().overlay_window
        try:
            shown = []
            for child in overlay.query_tree().children:
                try:
                    if child.get_attributes().map_state == X.IsViewable:
                        shown.append(child)
                except Exception:
                    pass  # gone meanwhile
            return shown
        finally:
            ReleaseOverlayWindow(display=d.display, opcode=d.display.get_extension_major("Composite"),
                                 window=root)
            d.sync()

    def geometry(self, window):
        info = self.run(["xwininfo", "-id", str(window)])
        value = lambda label: int(re.search(rf"{label}:\s+(-?\d+)", info).group(1))
        return (value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"))

    def net_wm_state(self, window):
        return self.run(["xprop", "-id", str(window), "_NET_WM_STATE"])

    def screen_size(self):
        """The primary screen's size."""
        if self.monitors:
            return self.monitors[0][:2]
        width, height = self.screen.split("x")[:2]
        return int(width), int(height)

    def work_area(self):
        """What the window manager leaves to windows: x, y, width, height."""
        out = self.run(["xprop", "-root", "_NET_WORKAREA"])
        return tuple(int(n) for n in re.findall(r"\d+", out.split("=", 1)[1])[:4]) if "=" in out else None

    def windows_of(self, pid):
        """Ids of the mapped windows that a process owns (_NET_WM_PID), in the
        compositing overlay too."""
        out = self.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)])
        d = self._x()
        owner = d.intern_atom("_NET_WM_PID")
        inside = []
        for w in self.overlay_windows():
            value = w.get_full_property(owner, 0)
            if value is not None and list(value.value) == [pid]:
                inside.append(w.id)
        return [int(w) for w in out.split()] + inside

    def close_request(self, title):
        """What a task bar's "close" does: the window manager is asked to
        close the window of that exact title (_NET_CLOSE_WINDOW)."""
        self.run(["wmctrl", "-F", "-c", title], check_rc=True)

    def ask_window_manager(self, window, *action):
        """Another program asks the window manager to act on a window by its
        id (wmctrl -i -r ID ...), whether or not the manager manages it."""
        self.run(["wmctrl", "-i", "-r", hex(window), *action])

    def top_level(self, window):
        """The window on the root that holds `window`: itself, or the window
        manager's frame around it."""
        d = self._x()
        root = d.screen().root
        on_root = {child.id for child in root.query_tree().children}
        current = d.create_resource_object("window", window)
        while True:
            parent = current.query_tree().parent
            # The overlay is a child of the root that the root's list leaves out.
            if parent.id in (root.id, 0) or (parent.id not in on_root and parent.query_tree().parent.id == root.id):
                return current.id
            current = parent

    def screen_stacking(self):
        """The shown windows on the root, bottom to top, whoever placed them:
        frames of managed windows, docks, and windows no manager manages."""
        from Xlib import X
        d = self._x()
        shown = []
        for child in d.screen().root.query_tree().children:
            try:
                if child.get_attributes().map_state == X.IsViewable:
                    shown.append(child.id)
            except Exception:
                pass  # gone meanwhile
        # The overlay's windows stand above them all.
        return shown + [w.id for w in self.overlay_windows()]

    def describe(self):
        """Where the pointer is, who has the focus and the three topmost
        windows: said when a journey fails, since a click or a key that seems
        not to have arrived is most often explained by them."""
        d = self._x()

        def named(window_id):
            try:
                window = d.create_resource_object("window", window_id)
                for w in [window] + list(window.query_tree().children):
                    if w.get_wm_name():
                        return f"{window_id:#x} {w.get_wm_name()!r}"
            except Exception:
                pass
            return f"{window_id:#x}"

        pointer = d.screen().root.query_pointer()
        # Window managers keep windows of their own on top, thin or off the
        # screen (edges, a focus proxy): they say nothing of what is seen.
        def seen(x, y, width, height):
            return min(width, height) > 1 and x + width > 0 and y + height > 0

        placed = [(w, self.geometry(w)) for w in self.screen_stacking()]
        top = [f"{named(w)} at {where}" for w, where in placed if seen(*where)][-3:]
        return (f"the pointer at ({pointer.root_x}, {pointer.root_y}), the focus on {named(self.input_focus())}, "
                f"the topmost windows, top last: {'; '.join(top)}")

    def input_focus(self):
        """The window that gets what is typed, as the X server has it."""
        focus = self._x().get_input_focus().focus
        return focus if isinstance(focus, int) else focus.id

    def unmanaged(self, window):
        """Whether no window manager manages the window (override-redirect)."""
        return bool(self._x().create_resource_object("window", window).get_attributes().override_redirect)
