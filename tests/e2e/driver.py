"""Drives the built Orvane as a user would, on a private X display.

A Session owns an Xvfb display with openbox, a D-Bus session bus and the
accessibility bus that Qt talks to.  A Program is one copy of the executable
in its own fresh folder, started on that display; it is driven with real
pointer clicks and key presses (xdotool), and read back through the
accessibility tree (window titles, list lines, status-bar panels, box texts)
and from the files it leaves in its folder.

Every wait is a poll with a deadline; under memcheck the deadlines stretch.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The sound server and the recording's analysis (imported when a session has sound).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sound"))

# Qt exposes its widgets on the accessibility bus only when asked to.
PROGRAM_ENV = {
    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    "QT_QPA_PLATFORM": "xcb",
    "LC_ALL": "pt_BR.UTF-8",
    "LANG": "pt_BR.UTF-8",
    "LANGUAGE": "pt_BR",
}

MAIN_TITLE = "Orvane Utilies [1.0.0]"
APP_TITLE = "Orvane - por Equipe Orvane"
LOCK_TITLE = "ScreenBloqu"

# Window managers by name (i3 is given a configuration of its own).
WINDOW_MANAGERS = {
    "openbox": ["openbox"],
    "xfwm4": ["xfwm4", "--compositor=off"],
    "metacity": ["metacity"],
    "fluxbox": ["fluxbox"],
    "icewm": ["icewm"],
    "awesome": ["awesome"],
}

VALGRIND = [
    "valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
    "--errors-for-leak-kinds=definite", "--show-leak-kinds=definite",
    "--num-callers=40", "--gen-suppressions=all",
    "--suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)), "memcheck.supp"),
]
VALGRIND_ERROR_EXIT = 99


class JourneyFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise JourneyFailure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise JourneyFailure(f"{what}: expected {expected!r}, got {actual!r}")


class Deadline:
    """A poll loop with a time limit; `scale` stretches every limit (memcheck)."""

    scale = 1.0

    @classmethod
    def wait(cls, what, probe, timeout=10.0, interval=0.05):
        limit = time.monotonic() + timeout * cls.scale
        last_error = None
        while True:
            try:
                value = probe()
                if value:
                    return value
            except JourneyFailure:
                raise
            except Exception as error:  # a widget that vanished mid-read
                last_error = error
            if time.monotonic() > limit:
                detail = f" (last error: {last_error})" if last_error else ""
                raise JourneyFailure(f"timed out after {timeout * cls.scale:.0f} s waiting for {what}{detail}")
            time.sleep(interval)


class Session:
    """Xvfb with openbox, a session bus, and the accessibility registry."""

    def __init__(self, screen="1366x768x24", monitors=None, sound=False, root=None, wm=True, accessibility=True):
        """`wm`: openbox (True), another window manager by its name ("i3",
        or one of WINDOW_MANAGERS) or its command line, or False for none. `accessibility`: the session bus with the
        accessibility registry (the journeys need both; a benchmark may not).
        `monitors`: (width, height, x, y) rectangles that split the one X
        screen into several, the first one primary, as RandR monitors (Qt and
        openbox both see them as screens of their own).
        `sound`: a private PulseAudio with a null sink plays what the programs
        sound, and `record()` hears it.
        `root`: the programs run chrooted into this folder, which must see the
        host's /tmp at the same place (the X socket, the buses, the sound
        server and the program folders all live there)."""
        self.screen = screen
        self.monitors = monitors
        self.sound = sound
        self.root = root
        self.wm = wm
        self.accessibility = accessibility
        self.pulse = None
        self.panel = None
        self.dir = tempfile.mkdtemp(prefix="orvane-e2e-session-")
        self.procs = []
        self.env = None
        self.atspi = None

    def start(self):
        env = dict(os.environ)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("AT_SPI_BUS_ADDRESS", None)
        runtime = os.path.join(self.dir, "runtime")
        os.mkdir(runtime, 0o700)
        env["XDG_RUNTIME_DIR"] = runtime

        read_end, write_end = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                     "-nolisten", "tcp", "-noreset"], env, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            display = pipe.readline().strip()
        check(display.isdigit(), "Xvfb did not report a display")
        env["DISPLAY"] = ":" + display

        if self.accessibility:
            bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env,
                              stdout=subprocess.PIPE)
            env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
            check(env["DBUS_SESSION_BUS_ADDRESS"], "the session bus did not start")

        self.env = env
        if self.sound:
            self._start_sound(env)
        for number, (width, height, x, y) in enumerate(self.monitors or []):
            self.run(["xrandr", "--setmonitor", f"tela{number + 1}", f"{width}/{width // 4}x{height}/{height // 4}+{x}+{y}",
                      "screen" if number == 0 else "none"], check_rc=True)
        # The keyboard is set before the window manager comes, which would
        # otherwise grab all its keys again.
        self._map_accented_letters()
        if not self.wm:
            return self
        manager = self._spawn(self._window_manager(), dict(env, HOME=os.path.join(self.dir, "wm-home")))
        Deadline.wait("the window manager to manage the display",
                      lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]))

        if not self.accessibility:
            Deadline.wait("the window manager to finish starting", lambda: self._idle(manager.pid))
            return self
        # The accessibility library reads the buses from the environment when
        # it is first imported; asking for the desktop starts the registry, so
        # that the program finds it at its start.
        os.environ["DISPLAY"] = env["DISPLAY"]
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["XDG_RUNTIME_DIR"] = runtime
        import pyatspi
        from gi.repository import Atspi
        self.atspi = pyatspi
        # A program busy in a blocking step (tones, a pause, memcheck's pace)
        # answers late; wait for it rather than take the silence as an error.
        Atspi.set_timeout(int(30000 * Deadline.scale), int(60000 * Deadline.scale))
        Deadline.wait("the accessibility registry", lambda: pyatspi.Registry.getDesktop(0) is not None)
        # openbox announces itself before it has finished starting; a window
        # mapped meanwhile was seen to stay unmanaged and never shown.
        Deadline.wait("the window manager to finish starting", lambda: self._idle(manager.pid))
        return self

    def _window_manager(self):
        """The window manager's command line; it keeps its settings in a home
        of its own, so each session starts from the manager's defaults."""
        os.makedirs(os.path.join(self.dir, "wm-home"), exist_ok=True)
        if self.wm is True:
            return ["openbox"]
        if not isinstance(self.wm, str):
            return list(self.wm)
        if self.wm == "fluxbox":
            # No wallpaper: setting one needs tools that are not here, and
            # fluxbox says so in a window of its own.
            folder = os.path.join(self.dir, "wm-home", ".fluxbox")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "overlay"), "w") as f:
                f.write("background: none\n")
        if self.wm == "i3":
            config = os.path.join(self.dir, "i3.conf")
            with open(config, "w") as f:
                f.write("# i3 config file (v4)\nfont pango:DejaVu Sans 8\n")
            return ["i3", "-c", config]
        return WINDOW_MANAGERS[self.wm]

    @staticmethod
    def _idle(pid, samples=4):
        """True when the process sleeps in every one of a few samples 20 ms apart."""
        for _ in range(samples):
            with open(f"/proc/{pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "R":
                    return False
            time.sleep(0.02)
        return True

    def _map_accented_letters(self):
        """Gives the Portuguese accented letters keys of their own.  Without
        them xdotool borrows a spare key for each such letter and gives it
        back at once, and the program may read the key after it was given
        back, so letters get lost."""
        spare = [int(m.group(1)) for m in re.finditer(r"^keycode\s+(\d+) =\s*$",
                                                      self.run(["xmodmap", "-pke"]), re.M)]
        letters = "áàâãéêíóôõúüç"
        check(len(spare) >= len(letters), "not enough spare key codes for the accented letters")
        expressions = []
        for keycode, letter in zip(spare, letters):
            # Latin-1 keysyms have the letter's own code.
            lower = f"0x{ord(letter):x}"
            upper = f"0x{ord(letter.upper()):x}"
            expressions += ["-e", f"keycode {keycode} = {lower} {upper}"]
        self.run(["xmodmap", *expressions], check_rc=True)

    def _spawn(self, argv, env, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        proc = subprocess.Popen(argv, env=env, stderr=subprocess.DEVNULL, start_new_session=True, **kwargs)
        self.procs.append(proc)
        return proc

    def run(self, argv, check_rc=False):
        done = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)
        if check_rc and done.returncode != 0:
            raise JourneyFailure(f"{' '.join(argv)} failed: {done.stderr.strip()}")
        return done.stdout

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

    def add_panel(self, height=40, bottom=False, wait=True):
        """A desktop panel along the top (or the bottom) of the primary screen:
        a dock window that reserves `height` pixels (_NET_WM_STRUT_PARTIAL),
        as every desktop's task bar does. With `wait`, until the window
        manager has left it its strip (not every manager keeps a work area)."""
        from Xlib import X, Xatom, Xutil, display
        d = display.Display(self.env["DISPLAY"])
        screen = d.screen()
        width, screen_height = self.screen_size()
        y = screen_height - height if bottom else 0
        window = screen.root.create_window(0, y, width, height, 0, screen.root_depth, X.InputOutput,
                                           X.CopyFromParent, background_pixel=screen.black_pixel)
        atom = d.intern_atom
        window.set_wm_name("painel")
        # Placed where it asks to be, not where the window manager would put it.
        window.set_wm_normal_hints(flags=Xutil.USPosition | Xutil.USSize | Xutil.PMinSize | Xutil.PMaxSize,
                                   x=0, y=y, width=width, height=height, min_width=width, min_height=height,
                                   max_width=width, max_height=height)
        window.change_property(atom("_NET_WM_WINDOW_TYPE"), Xatom.ATOM, 32, [atom("_NET_WM_WINDOW_TYPE_DOCK")])
        # left, right, top, bottom; then where the left, right, top and bottom
        # strips start and end.
        strut = [0, 0, 0, height] if bottom else [0, 0, height, 0]
        span = [0, 0, 0, 0, 0, 0, 0, width - 1] if bottom else [0, 0, 0, 0, 0, width - 1, 0, 0]
        window.change_property(atom("_NET_WM_STRUT_PARTIAL"), Xatom.CARDINAL, 32, strut + span)
        window.change_property(atom("_NET_WM_STRUT"), Xatom.CARDINAL, 32, strut)
        window.map()
        d.sync()
        self.panel = (d, window)  # the panel lives as long as this connection
        if not wait:
            return window.id
        area = (0, 0 if bottom else height, width, screen_height - height)
        Deadline.wait("the panel to reserve its strip",
                      lambda: self.work_area() == area and self.geometry(window.id) == (0, y, width, height))
        return window.id

    def _start_sound(self, env):
        import pulse
        env["HOME"] = os.path.join(self.dir, "home")
        os.mkdir(env["HOME"])
        env.pop("PULSE_SERVER", None)
        self.pulse = pulse.Server(self.dir, env)
        check(self.pulse.start(), "the sound server did not start")

    def record(self):
        """Records the sound server's null sink until finish() is called on
        the returned recorder: (int16 samples, monotonic ns of the first)."""
        import pulse
        check(self.pulse is not None, "this session has no sound server")
        return pulse.Recorder(self.env)

    def stop(self):
        if getattr(self, "_xdisplay", None) is not None:
            self._xdisplay.close()
            self._xdisplay = None
        if self.pulse:
            self.pulse.stop()
        if self.panel:
            self.panel[0].close()
            self.panel = None
        # Last started, first ended: openbox, the bus (and what it started), Xvfb.
        for proc in reversed(self.procs):
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for proc in reversed(self.procs):
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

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

    def _x(self):
        if getattr(self, "_xdisplay", None) is None:
            from Xlib import display
            self._xdisplay = display.Display(self.env["DISPLAY"])
        return self._xdisplay

    def accessibility_bus(self):
        """A connection of our own to the bus the programs' accessible
        objects are on."""
        if getattr(self, "_a11y_bus", None) is None:
            from gi.repository import Gio
            session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
            address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, None,
                                        Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
            flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
            self._a11y_bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        return self._a11y_bus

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

    # ---- pointer and keyboard ------------------------------------------

    def click_at(self, x, y):
        # xdotool's --sync waits up to 15 s for a move that never comes when
        # the pointer is already there (a second click on the same spot).
        pointer = self._x().screen().root.query_pointer()
        move = [] if (pointer.root_x, pointer.root_y) == (x, y) else ["mousemove", "--sync", str(x), str(y)]
        self.run(["xdotool", *move, "click", "1"], check_rc=True)

    def type_text(self, text):
        self.run(["xdotool", "type", "--delay", "30", "--", text], check_rc=True)

    def key(self, *keys):
        self.run(["xdotool", "key", "--delay", "30", *keys], check_rc=True)


class Node:
    """Read-only helpers over one accessible object."""

    def __init__(self, session, acc):
        self.s = session
        self.acc = acc

    @property
    def name(self):
        return self.acc.name

    @property
    def role(self):
        return self.acc.getRoleName()

    def has(self, state):
        return self.acc.getState().contains(getattr(self.s.atspi, "STATE_" + state.upper()))

    def children(self):
        # A child that went away while the list was read comes back as None.
        kids = (self.acc.getChildAtIndex(i) for i in range(self.acc.childCount))
        return [Node(self.s, acc) for acc in kids if acc is not None]

    def text(self):
        try:
            return self.acc.queryText().getText(0, -1)
        except NotImplementedError:
            return self.name

    def extents(self):
        e = self.acc.queryComponent().getExtents(self.s.atspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def act(self, index=0):
        """Does the object's action `index` as any program on the
        accessibility bus may, without waiting for the answer: an action
        that opens a modal box answers only once the box has gone."""
        from gi.repository import Gio, GLib
        message = Gio.DBusMessage.new_method_call(self.acc.app.bus_name, self.acc.path, "org.a11y.atspi.Action",
                                                  "DoAction")
        message.set_body(GLib.Variant("(i)", (index,)))
        message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
        bus = self.s.accessibility_bus()
        bus.send_message(message, Gio.DBusSendMessageFlags.NONE)
        bus.flush_sync(None)

    def find_all(self, role=None, name=None, showing=None):
        """Descendants by role and name; hidden subtrees are skipped when only
        showing ones are asked for."""
        found = []

        def visit(node):
            for child in node.children():
                if showing and not child.has("showing"):
                    continue
                if (role is None or child.role == role) and (name is None or child.name == name):
                    found.append(child)
                visit(child)

        visit(self)
        return found

    def find(self, role=None, name=None, showing=True):
        matches = self.find_all(role, name, showing)
        return matches[0] if matches else None

    def labels(self):
        return [n.name for n in self.find_all(role="label", showing=True)]


class ProgramFolder:
    """A folder holding the program and its files, read and edited from
    outside, as a user with a text editor would."""

    def __init__(self, folder):
        self.folder = folder

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def read_bytes(self, *parts):
        with open(self.path(*parts), "rb") as f:
            return f.read()

    def write_bytes(self, relative, data):
        with open(self.path(relative), "wb") as f:
            f.write(data)

    def holds(self, expected, *parts):
        """Whether the file exists and holds exactly `expected`."""
        try:
            return self.read_bytes(*parts) == expected
        except FileNotFoundError:
            return False


class Program(ProgramFolder):
    """One copy of Orvane in a fresh folder of its own."""

    def __init__(self, session, executable, wrapper=None, extra_env=None, memcheck_log=None, folder=None):
        # A folder of the journey's own must exist and be empty; its name may
        # hold bytes that are not UTF-8 (os.fsdecode keeps them as they are).
        super().__init__(folder or tempfile.mkdtemp(prefix="orvane-e2e-program-"))
        self.s = session
        self.executable = executable
        self.exe = os.path.join(self.folder, "Orvane")
        if session.root:
            # A release folder: everything beside the executable comes along.
            shutil.copytree(os.path.dirname(executable), self.folder, dirs_exist_ok=True, symlinks=True)
        else:
            shutil.copy2(executable, self.exe)
            # The sound and network modules the program loads from beside itself.
            modules = os.path.join(os.path.dirname(executable), "modules")
            if os.path.isdir(modules):
                os.symlink(os.path.realpath(modules), os.path.join(self.folder, "modules"))
        self.wrapper = wrapper or []
        self.extra_env = extra_env or {}
        self.memcheck_log = memcheck_log
        self._restarted = False
        self.proc = None
        self.output = os.path.join(self.s.dir, "program-output.txt")
        self.runs = []

    # ---- life ------------------------------------------------------------

    def start(self, wait=True):
        """Starts the program; with wait, until its main window is active.
        Without, a journey deals with what start-up shows first."""
        check(self.proc is None or self.proc.poll() is not None, "the program is already running")
        env = dict(self.s.env, **PROGRAM_ENV, **self.extra_env)
        argv = list(self.wrapper)
        if self.s.root:
            argv += ["chroot", self.s.root]
        if self.memcheck_log:
            argv += VALGRIND + [f"--log-file={self.memcheck_log}.{len(self.runs)}"]
        argv.append(self.exe)
        out = open(self.output, "ab")
        # Started from a neutral folder: the program must find its files
        # beside its executable, not in the working folder.
        self.proc = subprocess.Popen(argv, env=env, cwd=self.s.dir, stdout=out, stderr=out)
        out.close()
        self.runs.append(self.proc)
        if not wait:
            return None
        try:
            window = self.main_window(timeout=20)
        except JourneyFailure:
            # valgrind now and then fails a check of its own while it maps
            # the program's libraries (seen with libfaketime preloaded); that
            # says nothing of the program, which is started again, once.
            if self.proc.poll() is None or self._restarted or not self._valgrind_broke():
                raise
            self._restarted = True
            return self.start(wait)
        # Input reaches the window once the window manager has given it the focus.
        Deadline.wait("the main window to become active", lambda: window.has("active"), 20)
        return window

    def pids(self):
        """The started process and its descendants (a wrapper such as
        faketime runs the program as its child)."""
        parents = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
                except (OSError, IndexError, ValueError):
                    pass
        family = {self.proc.pid}
        grew = True
        while grew:
            grew = False
            for pid, parent in parents.items():
                if parent in family and pid not in family:
                    family.add(pid)
                    grew = True
        return family

    def app(self):
        """The program's root in the accessibility tree."""
        desktop = self.s.atspi.Registry.getDesktop(0)
        family = self.pids()
        for i in range(desktop.childCount):
            acc = desktop.getChildAtIndex(i)
            if acc is not None and acc.get_process_id() in family:
                return Node(self.s, acc)
        return None

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    def window(self, title, timeout=10.0):
        """A showing top-level window of the program, by its caption."""
        def probe():
            check(self.alive(), f"the program ended (exit code {self.proc.returncode}) while waiting for {title!r}")
            app = self.app()
            if app is None:
                return None
            for w in app.children():
                if w.name == title and w.has("showing"):
                    return w
            return None
        return Deadline.wait(f"the window {title!r}", probe, timeout)

    def windows(self):
        app = self.app()
        return [(w.role, w.name) for w in app.children() if w.has("showing")] if app else []

    def main_window(self, timeout=15.0):
        return self.window(MAIN_TITLE, timeout)

    def wait_exit(self, timeout):
        """Waits for the program to end; it must end cleanly, and under
        memcheck without any error or definite leak."""
        try:
            code = self.proc.wait(timeout=timeout * Deadline.scale)
        except subprocess.TimeoutExpired:
            raise JourneyFailure(f"the program did not end within {timeout * Deadline.scale:.0f} s")
        if self.memcheck_log and code == VALGRIND_ERROR_EXIT:
            raise JourneyFailure(f"memcheck found errors or definite leaks:\n{self.memcheck_report()}")
        check_equal(code, 0, "exit code")
        return code

    def _valgrind_broke(self):
        """Whether valgrind's log of the last start ends in a failure of its own."""
        if not self.memcheck_log:
            return False
        try:
            with open(f"{self.memcheck_log}.{len(self.runs) - 1}", errors="replace") as f:
                return re.search(r"^valgrind: .*Assertion .* failed", f.read(), re.M) is not None
        except OSError:
            return False

    def memcheck_summaries(self):
        """One line per start: memcheck's error count and definite leak."""
        lines = []
        for number in range(len(self.runs)):
            try:
                with open(f"{self.memcheck_log}.{number}", errors="replace") as f:
                    text = f.read()
            except OSError:
                continue
            errors = re.search(r"ERROR SUMMARY: (.*)", text)
            lost = re.search(r"definitely lost: (.*)", text)
            lines.append(f"start {number + 1}: {errors.group(1) if errors else '?'}; "
                         f"definitely lost: {lost.group(1) if lost else 'nothing'}")
        return lines

    def memcheck_report(self, run=-1):
        path = f"{self.memcheck_log}.{len(self.runs) - 1 if run < 0 else run}"
        try:
            with open(path, errors="replace") as f:
                text = f.read()
        except OSError:
            return f"(no log at {path})"
        # The errors, without the suppression proposals that follow each one.
        text = re.sub(r"\{\n   <insert_a_suppression_name_here>.*?\n\}\n", "", text, flags=re.S)
        return text[-8000:]

    def kill(self):
        if self.alive():
            self.proc.kill()
            self.proc.wait()

    # ---- reading the main window ------------------------------------------

    def log_lines(self):
        """The activity log, the list at the foot of the main window."""
        win = self.main_window()
        lists = [n for n in win.find_all(role="list", showing=True)
                 if n.extents()[1] > win.extents()[1] + 300]
        check(len(lists) == 1, f"expected one activity log, found {len(lists)}")
        return [item.name for item in lists[0].children()]

    def alarm_lines(self):
        alarms = self.main_window().find(role="panel", name="Alarmes")
        return [item.name for item in alarms.find(role="list").children()]

    def status_panels(self):
        bar = self.main_window().find(role="status bar")
        return [n.name for n in bar.children() if n.role == "label"]

    # ---- acting -------------------------------------------------------------

    def click(self, node):
        x, y, w, h = node.extents()
        check(w > 0 and h > 0, f"{node.role} {node.name!r} has no size on screen")
        # Qt 6.4 tells the accessibility bus its own unscaled coordinates,
        # and where it believes its window is: a window manager that placed
        # the window elsewhere without saying so (icewm) leaves Qt's idea
        # behind. The X server's own place of the window decides.
        scale = float(self.extra_env.get("QT_SCALE_FACTOR", 1))
        top = node.acc
        while top.get_parent() is not None and top.get_parent().getRoleName() != "application":
            top = top.get_parent()
        top_x, top_y = Node(self.s, top).extents()[:2]
        tx, ty = round(top_x * scale), round(top_y * scale)
        windows = self.s.mapped_windows(top.name) if top.name else []
        if len(windows) == 1:
            tx, ty = self.s.geometry(windows[0])[:2]
        self.s.click_at(tx + round((x + w / 2 - top_x) * scale), ty + round((y + h / 2 - top_y) * scale))

    def menu(self, *path):
        """Chooses a main-menu item with the pointer: the menu bar entry, any
        submenu entries, then the item."""
        owner = self.main_window()
        bar = Deadline.wait("the menu bar", lambda: owner.find(role="menu bar"))
        entry = Deadline.wait(f"the menu {path[0]!r}", lambda: bar.find(role="menu item", name=path[0]))
        self.click(entry)
        # A window manager busy focusing the window may take the first click
        # for itself (seen with awesome); a user would click again.
        if len(path) > 1:
            try:
                Deadline.wait(f"the menu item {path[1]!r}", lambda: self._placed_item(path[1]), 3.0)
            except JourneyFailure:
                self.click(entry)
        for name in path[1:]:
            item = Deadline.wait(f"the menu item {name!r}", lambda: self._placed_item(name))
            self.click(item)

    def _placed_item(self, name):
        app = self.app()
        for item in app.find_all(role="menu item", name=name, showing=True):
            x, y, w, h = item.extents()
            # An item is clickable once its popup has been placed on screen.
            if w > 0 and h > 0 and (x, y) != (0, 0) and item.extents() == (x, y, w, h):
                return item
        return None

    def box(self, caption=APP_TITLE, timeout=10.0):
        """A dialog box of the program that holds the keyboard focus."""
        def probe():
            check(self.alive(), f"the program ended while waiting for a box {caption!r}")
            app = self.app()
            for w in app.children() if app else []:
                if w.role in ("dialog", "alert") and w.name == caption and w.has("showing") and w.has("active"):
                    return w
            return None
        return Deadline.wait(f"a box captioned {caption!r}", probe, timeout)

    def message(self, timeout=10.0, caption=APP_TITLE):
        """The text of the message box on top; the box stays open."""
        box = self.box(caption, timeout)
        texts = [n.name for n in box.find_all(role="label", showing=True) if n.name]
        return box, texts

    def expect_message(self, expected, timeout=10.0):
        """Waits for the plain message box with `expected` and presses its OK."""
        box, texts = self.message(timeout)
        check(expected in texts, f"expected a box saying {expected!r}, the box says {texts!r}")
        self.press_ok(box)

    def press_ok(self, box):
        ok = Deadline.wait("the OK button", lambda: box.find(role="push button", name="OK"))
        # Clicked once the window manager has placed the box and given it the
        # focus: a box still being placed may not be where it said it was.
        Deadline.wait("the box to be active", lambda: box.has("active"))
        windows = self.s.mapped_windows(box.name)
        self.click(ok)
        self._wait_closed(box, windows)

    def _still_showing(self, node):
        try:
            return node.has("showing")
        except Exception:
            return False

    def _wait_closed(self, box, windows):
        """Waits for the box to close: the accessibility tree no longer shows
        it, or the X server has unmapped its window (`windows`, the mapped
        windows of its caption before it was answered), whichever says so
        first: on a busy machine the tree's state may lag behind."""
        def closed():
            return not self._still_showing(box) or (windows and not set(windows) & set(self.s.mapped_windows(box.name)))
        Deadline.wait(f"the box {box.name!r} to close", closed)

    def answer(self, caption, prompt, initial, text):
        """Answers an input box: checks its prompt and initial text, types the
        answer over the initial text and confirms with Enter."""
        box = self.box(caption)
        check(prompt in box.labels(), f"box {caption!r}: expected the prompt {prompt!r}, got {box.labels()!r}")
        edit = Deadline.wait("the box's edit", lambda: box.find(role="text"))
        check_equal(edit.text(), initial, f"initial text of the box {caption!r}")
        Deadline.wait("the box's edit to hold the focus", lambda: edit.has("focused"))
        self.s.key("ctrl+a")
        if text:
            self.s.type_text(text)
        Deadline.wait(f"{text!r} in the box's edit", lambda: edit.text() == text)
        windows = self.s.mapped_windows(caption)
        self.s.key("Return")
        self._wait_closed(box, windows)

    def quit(self):
        """Vida > Sair, and the program ends about a second later."""
        self.menu("Vida", "Sair")
        return self.wait_exit(15)


def main():
    """Runs a command on a private display of its own: the one way the
    project's scripts start an X session (the journeys use Session directly)."""
    import argparse
    parser = argparse.ArgumentParser(description=main.__doc__)
    parser.add_argument("--wm", action="store_true", help="with openbox managing the windows")
    parser.add_argument("--screen", default="1366x768x24")
    parser.add_argument("command", nargs=argparse.REMAINDER, help="-- command [args...]")
    options = parser.parse_args()
    command = options.command[1:] if options.command[:1] == ["--"] else options.command
    if not command:
        parser.error("no command given")
    # Ended from outside (a time limit, Ctrl+C): the display goes with it.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    session = Session(options.screen, wm=options.wm, accessibility=False)
    try:
        session.start()
        return subprocess.run(command, env=dict(session.env, ORVANE_SESSION="1")).returncode
    finally:
        session.stop()


if __name__ == "__main__":
    sys.exit(main())
