"""A session of its own for the journeys: Xvfb, the window manager, the
D-Bus session bus with the accessibility registry, the sound server, and a
desktop panel; what it shows and what is typed are its parts XServer and
UserInput."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from base import Deadline, check
from user_input import UserInput
from xserver import XServer

# The sound server and the recording's analysis (imported when a session has sound).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sound"))

# Window managers by name (i3 is given a configuration of its own).
WINDOW_MANAGERS = {
    "openbox": ["openbox"],
    "xfwm4": ["xfwm4", "--compositor=off"],
    "metacity": ["metacity"],
    "fluxbox": ["fluxbox"],
    "icewm": ["icewm"],
    "awesome": ["awesome"],
}

# Window managers that composite: they draw every window through the Composite
# extension, so what shows on the screen is what they paint, not only the X
# stacking. gnome-shell is GNOME on Xorg as it is after a login, its Overview
# left with Escape; mutter is GNOME's manager alone, muffin Cinnamon's; picom
# composites beside openbox.
COMPOSITING_MANAGERS = {
    "gnome-shell": ["gnome-shell", "--x11", "--replace"],
    "mutter": ["mutter", "--x11", "--replace"],
    "muffin": ["muffin", "--x11", "--replace"],
    "xfwm4-compositing": ["xfwm4", "--compositor=on"],
    "picom": ["openbox"],
}


class Session(XServer, UserInput):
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
        manager = self._spawn(self._window_manager(), self._window_manager_env(env, runtime))
        Deadline.wait("the window manager to manage the display",
                      lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), 30)
        if self.wm == "picom":
            self._spawn(["picom", "--backend", "xrender", "--no-fading-openclose"], env)
        if self.wm in COMPOSITING_MANAGERS:
            Deadline.wait("the compositing manager to draw the screen", self.compositing, 30)

        if not self.accessibility:
            Deadline.wait("the window manager to finish starting", lambda: self._idle(manager.pid))
            self._leave_overview(manager.pid)
            self._wait_for_focus_on_map()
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
        self._leave_overview(manager.pid)
        self._wait_for_focus_on_map()
        return self

    def _leave_overview(self, pid):
        """gnome-shell starts in its Overview, as after a login: Escape
        leaves it, as a user does, pressed until the shell says it is gone
        (a key pressed during the opening animation may go unheard, and the
        Overview may come only after it)."""
        if self.wm != "gnome-shell":
            return

        def overview_active():
            """True or False as the shell says; None before it answers."""
            said = self.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                             "/org/gnome/Shell", "--method", "org.freedesktop.DBus.Properties.Get",
                             "org.gnome.Shell", "OverviewActive"])
            return True if "true" in said else False if "false" in said else None

        def left():
            if overview_active() is not False:
                self.run(["xdotool", "key", "Escape"], check_rc=True)
                time.sleep(0.5)
                return False
            # The Overview may come only once the shell's opening animation
            # has run: out of it for two seconds in a row.
            time.sleep(2.0)
            return overview_active() is False

        Deadline.wait("gnome-shell to leave its Overview", left, 40)
        Deadline.wait("gnome-shell to be idle", lambda: self._idle(pid))

    def _wait_for_focus_on_map(self):
        """Until a window mapped now gets the focus. A manager may sleep
        while it starts (xfwm4 waiting on its settings) and only then adopt
        the windows already there, without the focus; a program started in
        that gap stayed inactive under the manager's own focus window. So a
        probe window is mapped, and mapped again, until one becomes active."""
        from Xlib import X, display
        d = display.Display(self.env["DISPLAY"])
        active = d.intern_atom("_NET_ACTIVE_WINDOW")
        root = d.screen().root

        def focused(window):
            if d.get_input_focus().focus == window:
                return True
            prop = root.get_full_property(active, X.AnyPropertyType)
            return bool(prop and prop.value and prop.value[0] == window.id)

        try:
            limit = time.monotonic() + 20 * Deadline.scale
            while True:
                probe = root.create_window(0, 0, 64, 64, 0, X.CopyFromParent, X.InputOutput, X.CopyFromParent)
                probe.set_wm_name("probe")
                probe.set_wm_class("probe", "Probe")
                probe.set_wm_hints(flags=1, input=1)  # InputHint: it takes the focus
                probe.map()
                d.sync()
                tried = time.monotonic()
                while not focused(probe) and time.monotonic() - tried < 2 * Deadline.scale:
                    time.sleep(0.02)
                took = focused(probe)
                probe.destroy()
                d.sync()
                if took:
                    return
                check(time.monotonic() < limit, "the window manager gives no new window the focus")
        finally:
            d.close()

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
        return COMPOSITING_MANAGERS.get(self.wm) or WINDOW_MANAGERS[self.wm]

    @staticmethod
    def programs_of(wm):
        """The programs the window manager `wm` (a name) needs."""
        command = COMPOSITING_MANAGERS.get(wm) or WINDOW_MANAGERS.get(wm) or [wm]
        return [command[0], "picom"] if wm == "picom" else [command[0]]

    def _window_manager_env(self, env, runtime):
        """The window manager's environment: its own home; gnome-shell also
        a system bus of its own (it asks the login manager there, which it
        must not reach on this machine's bus) and the session type."""
        env = dict(env, HOME=os.path.join(self.dir, "wm-home"))
        if self.wm == "gnome-shell":
            system_bus = f"unix:path={runtime}/system_bus"
            self._spawn(["dbus-daemon", "--session", "--nofork", f"--address={system_bus}"], env)
            Deadline.wait("gnome-shell's system bus", lambda: os.path.exists(os.path.join(runtime, "system_bus")))
            env.update(DBUS_SYSTEM_BUS_ADDRESS=system_bus, XDG_SESSION_TYPE="x11", XDG_CURRENT_DESKTOP="GNOME")
        return env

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
        self._close_x()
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
