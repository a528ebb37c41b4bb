"""What the Wine journey runs on: a private Wine prefix on a display of its
own with openbox (Xvfb), the two probes cross-compiled for it (uia_probe
follows the windows through UI Automation, key_probe plays another program
at the lock), the keyboard that drives the menus, the screen read with OCR,
the pictures kept, and the time each step took.

wine_journey.py, the entry point, puts this folder and wine/ (screen_text)
on the import path.
"""

import contextlib
import fcntl
import hashlib
import json
import os
import shutil
import subprocess
import time

from driver import MAIN_TITLE, Deadline, JourneyFailure, Session, check, check_equal
import screen_text

HERE = os.path.dirname(os.path.abspath(__file__))
WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
COMPILER = "x86_64-w64-mingw32-g++-posix"
PROBE_SOURCE = os.path.join(HERE, "wine", "uia_probe.cpp")
KEY_PROBE_SOURCE = os.path.join(HERE, "wine", "key_probe.cpp")

# What a machine makes once for every run: a prefix as wineboot leaves it,
# and the probes.
CACHE = os.path.join(os.environ.get("ORVANE_CACHE") or os.path.expanduser("~/.cache/orvane"), "wine-journey")

WINE_ENV = {
    "WINEDEBUG": "-all",
    # No offer to install .NET or the HTML engine into the new prefix.
    "WINEDLLOVERRIDES": "mscoree,mshtml=",
    "LANG": "pt_BR.UTF-8",
    "LC_ALL": "pt_BR.UTF-8",
    "LANGUAGE": "pt_BR",
}

# UI Automation control types by number.
WINDOW = 50032
MENU = 50009

# Where the texts sit in the windows' client areas, in logical pixels (the
# client area on screen is Wine's X window): left, top, right, bottom; a
# negative one counts from the right or the bottom edge.  The main window's
# are taken from its bottom edge, as the menu bar above is as tall as its
# font makes it.
TEXT_PLACES = {
    # The log list inside its frame, without its scroll bar: three lines.
    "log": (1, -59, -16, -20),
    # The status bar's second panel, the sign, inside its border.
    "sign": (82, -17, 228, -2),
    # An input box's prompt, and its edit inside the edit's frame.
    "prompt": (11, 9, -11, 28),
    "value": (14, 32, -14, 50),
}
LOG_LINE_HEIGHT = 13
MAIN_CLIENT_WIDTH = 779  # at 96 dpi; the width on screen gives the scale


def made_once(name, inputs, make):
    """A folder that `make(folder)` fills, made once for these `inputs`
    (strings: versions, sources) and kept in the cache; its path."""
    key = hashlib.sha256("\0".join(inputs).encode()).hexdigest()[:12]
    folder = os.path.join(CACHE, f"{name}-{key}")
    os.makedirs(CACHE, exist_ok=True)
    with open(os.path.join(CACHE, f"{name}.lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.isdir(folder):
            partial = folder + ".partial"
            shutil.rmtree(partial, ignore_errors=True)
            os.makedirs(partial)
            make(partial)
            os.rename(partial, folder)
    return folder


def version_of(program):
    return subprocess.run([program, "--version"], capture_output=True, text=True).stdout.splitlines()[0]


def log(message):
    print(f"wine-journey: {message}", flush=True)


def windows_path(path):
    """A Linux path as Wine's programs see it (Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    """A private Wine prefix, and the programs run in it on one display."""

    def __init__(self, folder, session, artifacts, dpi=96):
        self.prefix = os.path.join(folder, "prefix")
        self.dpi = dpi
        self.session = session
        self.output_path = os.path.join(artifacts, "wine-output.txt")
        self.program = None

    def env(self, display=True, prefix=None):
        env = dict(self.session.env, **WINE_ENV, WINEPREFIX=prefix or self.prefix)
        if not display:
            env.pop("DISPLAY", None)
        return env

    def prepare(self):
        """A fresh prefix: a copy of one that wineboot made once for this
        Wine, in which nothing has run since."""
        made = made_once("prefix", [version_of(WINE)], self._boot)
        subprocess.run(["cp", "-a", os.path.join(made, "prefix"), self.prefix], check=True)
        check(os.path.isdir(os.path.join(self.prefix, "drive_c", "windows", "system32")), "wineboot left no prefix")
        if self.dpi != 96:
            # The display's scale, as a user sets it in Windows' display settings.
            done = subprocess.run([WINE, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                                   "REG_DWORD", "/d", str(self.dpi), "/f"], env=self.env(display=False),
                                  capture_output=True, timeout=120 * Deadline.scale)
            check_equal(done.returncode, 0, "exit code of reg add LogPixels")
            subprocess.run([WINESERVER, "-w"], env=self.env(display=False), capture_output=True,
                           timeout=120 * Deadline.scale)

    def _boot(self, folder):
        """Made without a display, so that no window of Wine's own comes up
        while it is being made, and then left to the end of its server: the
        server and the desktop process it started know no display, and a
        program started while they last would show its windows nowhere."""
        env = self.env(display=False, prefix=os.path.join(folder, "prefix"))
        done = subprocess.run([WINE, "wineboot", "-i"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=300 * Deadline.scale)
        check_equal(done.returncode, 0, "exit code of wineboot -i")
        subprocess.run([WINESERVER, "-w"], env=env, capture_output=True, timeout=120 * Deadline.scale)

    def start(self, exe, cwd):
        out = open(self.output_path, "ab")
        self.program = subprocess.Popen([WINE, exe], env=self.env(), cwd=cwd, stdout=out, stderr=out)
        out.close()
        return self.program

    def alive(self):
        return self.program is not None and self.program.poll() is None

    def run(self, argv, timeout=60):
        return subprocess.run([WINE, *argv], env=self.env(), capture_output=True, timeout=timeout * Deadline.scale)

    def stop(self):
        """Ends every process of the prefix, and the server itself."""
        if not os.path.isdir(self.prefix):
            return
        subprocess.run([WINESERVER, "-k"], env=self.env(display=False), capture_output=True, timeout=60)
        if self.program is not None:
            try:
                self.program.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.program.kill()
                self.program.wait()
        # -k leaves the server going down; -w waits until it is gone.
        subprocess.run([WINESERVER, "-w"], env=self.env(display=False), capture_output=True, timeout=60)


PROBES = {
    "uia_probe.exe": [PROBE_SOURCE, "-lole32", "-loleaut32"],
    "key_probe.exe": [KEY_PROBE_SOURCE],
}


def build_probes(folder):
    """Both probes, compiled side by side."""
    compilers = {exe: subprocess.Popen([COMPILER, "-std=c++20", "-O1", "-municode", "-static", "-Wall", "-Wextra",
                                        "-o", os.path.join(folder, exe), *argv],
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                 for exe, argv in PROBES.items()}
    for exe, compiler in compilers.items():
        compiled = compiler.communicate(timeout=300)[0].decode(errors="replace")
        check(compiler.returncode == 0, f"{exe} did not compile:\n{compiled}")


def probes():
    """The folder of the probes built from these sources by this compiler."""
    sources = []
    for path in (PROBE_SOURCE, KEY_PROBE_SOURCE):
        with open(path, encoding="utf-8") as f:
            sources.append(f.read())
    return made_once("probes", [version_of(COMPILER), *sources], build_probes)


class Probe:
    """uia_probe.exe, built once, and what it reads."""

    def __init__(self, exe, folder, wine, artifacts):
        self.exe = exe
        self.wine = wine
        self.folder = folder
        self.artifacts = artifacts

    def read(self):
        """The shown top-level windows of the program, each with its own
        UI Automation element (none of the elements below it)."""
        check(self.wine.alive(), f"Orvane.exe ended (exit code {self.wine.program.returncode})")
        target = os.path.join(self.folder, "windows.json")
        if os.path.exists(target):
            os.remove(target)
        # A read takes well under a second; UI Automation under Wine hangs
        # now and then (seen once at a start), and a waiting step tries again
        # with a new probe rather than wait the step's whole time on one.
        done = self.wine.run([self.exe, MAIN_TITLE, windows_path(target)], timeout=15)
        if done.returncode == 2:
            return []
        check_equal(done.returncode, 0, f"exit code of uia_probe.exe (output: {done.stdout + done.stderr!r})")
        with open(target, "rb") as f:
            data = f.read()
        with open(os.path.join(self.artifacts, "wine-windows.json"), "wb") as f:
            f.write(data)
        return json.loads(data)["windows"]


class KeyProbe:
    """key_probe.exe, another program at the lock: the keys it sends while
    the lock is up, and what it does to the lock's window."""

    def __init__(self, exe, folder, wine):
        self.exe = exe
        self.output = os.path.join(folder, "key_probe.json")
        self.wine = wine

    def _run(self, *argv):
        if os.path.exists(self.output):
            os.remove(self.output)
        done = self.wine.run([self.exe, *argv])
        check_equal(done.returncode, 0, f"exit code of key_probe.exe {argv[0]} (output: {done.stdout + done.stderr!r})")
        if not os.path.exists(self.output):
            return None
        with open(self.output, encoding="utf-8") as f:
            return json.load(f)

    def send(self):
        return self._run("send", windows_path(self.output))

    def fight(self, seconds):
        return self._run("fight", str(seconds), windows_path(self.output))

    def hooks(self, seconds):
        return self._run("hooks", str(seconds), windows_path(self.output))

    def minimize(self, title):
        self._run("minimize", title)

    def state(self, title):
        # A question that changes nothing, asked again when the probe could
        # not answer it (once in a clean clone's run: exit 1, no output, the
        # probe's answer file not written under Wine).
        for attempt in range(3):
            try:
                return self._run("state", title, windows_path(self.output))
            except JourneyFailure:
                if attempt == 2:
                    raise
                time.sleep(0.2)


def element(window):
    """A window's own element; a window without one is an error."""
    check(window["tree"] is not None, f"no UI Automation element for the window {window['title']!r}: {window['error']}")
    return window["tree"]


def popup_menus(windows):
    return [w for w in windows if element(w)["type"] == MENU]


def wait_for_menus(probe, count, what):
    """Waits until exactly `count` popup menus are up; returns them."""
    def menus():
        found = popup_menus(probe.read())
        return (found,) if len(found) == count else None

    return Deadline.wait(what, menus, 30)[0]


class Keyboard:
    """Drives the program's menus with the keyboard, as a user who does not
    use the pointer does; the popups that open are followed by the probe."""

    def __init__(self, session, probe):
        self.s = session
        self.probe = probe

    def open_menu(self, index):
        """Opens the `index`-th menu of the menu bar: Alt puts the bar in
        keyboard mode on its first title, Right moves along, Down opens it
        with its first entry chosen.  Returns the popup's window."""
        self.s.key("alt", *["Right"] * index, "Down")
        return wait_for_menus(self.probe, 1, f"menu {index + 1} of the menu bar to open")[0]

    def choose(self, *keys):
        """Moves along the open menus and presses Enter; every menu closes."""
        self.s.key(*keys, "Return")
        wait_for_menus(self.probe, 0, "the menus to close")


class Screen:
    """Reads the texts at TEXT_PLACES in the program's windows off the screen."""

    def __init__(self, session, artifacts):
        self.s = session
        self.reader = screen_text.Reader(artifacts)
        self.scale = 1.0

    def scale_to(self, main_window):
        """Takes the scale of the logical pixels from the main window."""
        self.scale = self.s.geometry(main_window)[2] / MAIN_CLIENT_WIDTH

    def place(self, window, name):
        """Where the text `name` is on the screen: x, y, width, height."""
        x, y, width, height = self.s.geometry(window)
        left, top, right, bottom = (round(v * self.scale) for v in TEXT_PLACES[name])
        left, right = (v if v >= 0 else width + v for v in (left, right))
        top, bottom = (v if v >= 0 else height + v for v in (top, bottom))
        return x + left, y + top, right - left, bottom - top

    def expect(self, window, name, expected, what, label=None, timeout=20):
        """Waits until the text `name` in the window reads as the `expected`
        lines (see screen_text.line_mismatch); returns the lines read.  The
        pictures read are kept under `label` (else `name`)."""
        last = {}

        def reading():
            rgb = self.s.pixels(*self.place(window, name))
            lines, why = self.reader.read(rgb, label or name, len(expected) == 1,
                                          lambda lines: screen_text.lines_mismatch(lines, expected))
            last.update(lines=lines, why=why)
            return None if why else (lines,)

        try:
            return Deadline.wait(what, reading, timeout, interval=0.2)[0]
        except JourneyFailure as failure:
            raise JourneyFailure(f"{failure}; last read {last.get('lines')!r}: {last.get('why')}") from None


def save_window(session, window, path):
    """A PNG of the window with its frame, cut from the screen."""
    x, y, width, height = session.frame_geometry(window)
    subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", path],
                   env=session.env, capture_output=True, timeout=30, check=True)


def drawn(session, window):
    """Whether the window's client area shows more than one colour (painted)."""
    x, y, width, height = session.geometry(window)
    pixels = session.pixels(x, y, width, height)
    return len({tuple(p) for p in pixels.reshape(-1, 3)[::97]}) > 4


def stroke_width(rgb):
    """The mean length of the horizontal runs of dark pixels in a picture of
    dark text on a light ground."""
    dark = rgb.astype(int).sum(axis=2) < 3 * 128
    runs = int((dark[:, 1:] & ~dark[:, :-1]).sum() + dark[:, 0].sum())
    return dark.sum() / runs if runs else 0.0


def ocr_ready():
    """The texts on the screen can be read: tesseract and its Portuguese
    model are there."""
    missing = screen_text.tesseract_ready()
    check(missing is None, f"the texts on the screen cannot be read: {missing}")


class Harness:
    """One run of the journey: its work folder, and while it runs the
    display, the Wine prefix, the probes, the keyboard and the screen
    reader; the time each step took is said at the end."""

    def __init__(self, work, artifacts, dpi):
        self.work = work
        self.artifacts = artifacts
        self.dpi = dpi
        self.steps = []
        self.started = time.monotonic()

    def step(self, name):
        self.steps.append((name, time.monotonic()))
        log(f"{name} ...")

    @contextlib.contextmanager
    def running(self):
        """The display and Wine, ready for the steps inside; a failure leaves
        a screenshot of the whole screen, and at the end Wine and the display
        go, whatever happened."""
        self.session = Session(wm=True, accessibility=False)
        self.screen = Screen(self.session, self.artifacts)
        self.wine = Wine(self.work, self.session, self.artifacts, self.dpi)
        built = probes()
        self.probe = Probe(os.path.join(built, "uia_probe.exe"), self.work, self.wine, self.artifacts)
        self.key_probe = KeyProbe(os.path.join(built, "key_probe.exe"), self.work, self.wine)
        self.keys = Keyboard(self.session, self.probe)
        try:
            self._start()
            yield self
        except BaseException:
            if self.session.env is not None:
                self.session.screenshot(os.path.join(self.artifacts, "wine-failure-screen.png"))
            raise
        finally:
            self.wine.stop()
            self.session.stop()
            self._say_times()

    def _start(self):
        """The display and a fresh prefix."""
        self.session.start()
        self.wine.prepare()

    def _say_times(self):
        self.steps.append(("end", time.monotonic()))
        for (name, at), (_, until) in zip(self.steps, self.steps[1:]):
            log(f"  {until - at:6.1f} s  {name}")
        log(f"  {time.monotonic() - self.started:6.1f} s  in all")
