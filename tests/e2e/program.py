"""The program's life and the user's actions on it: ProgramFolder, the folder
of the program and its files read and edited from outside, and Program, one
copy of Orvane started there (under memcheck if asked) and driven through its
windows."""

import os
import re
import shutil
import subprocess
import tempfile

from base import APP_TITLE, MAIN_TITLE, Deadline, JourneyFailure, check, check_equal
from user_input import Node

# Qt exposes its widgets on the accessibility bus only when asked to.
PROGRAM_ENV = {
    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    "QT_QPA_PLATFORM": "xcb",
    "LC_ALL": "pt_BR.UTF-8",
    "LANG": "pt_BR.UTF-8",
    "LANGUAGE": "pt_BR",
}

VALGRIND = [
    "valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
    "--errors-for-leak-kinds=definite", "--show-leak-kinds=definite",
    "--num-callers=40", "--gen-suppressions=all",
    "--suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)), "memcheck.supp"),
]
VALGRIND_ERROR_EXIT = 99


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

    def press_ok(self, box, active=True):
        """Clicks the box's OK. With `active`, once the window manager has
        placed the box and given it the focus: a box still being placed may
        not be where it said it was."""
        ok = Deadline.wait("the OK button", lambda: box.find(role="push button", name="OK"))
        if active:
            Deadline.wait("the box to be active", lambda: box.has("active"))
        windows = self.s.mapped_windows(box.name)
        self.click(ok)
        if not active:
            # A box another program keeps inactive (its keyboard held) once
            # kept the box up through a click under valgrind (one run in
            # three, the box drawn, the pointer on OK): a user clicks again.
            try:
                self._wait_closed(box, windows)
                return
            except JourneyFailure:
                print("info: the box stayed up after a click on OK; clicked again", flush=True)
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
