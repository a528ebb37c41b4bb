"""What the end-to-end journeys share: the registry journeys.py runs them
from, what one journey works with, and the small steps of several areas."""

import datetime
import os

from driver import Deadline, Program

FIRST_RUN_CFG = (b"[Date]\r\nYear=2013\r\nDay=15\r\nMonth=10\r\n[Version]\r\nFase=1.0.0\r\n"
                 b"[Signo]\r\nN=0\r\n[Personal]\r\nPass=580vqm\r\n")
STAMP = r"(\d\d:\d\d:\d\d)"

JOURNEYS = {}
SESSIONS = {}  # a journey's own Session options, by its name


class JourneySkipped(Exception):
    """What this machine cannot give a journey; CTest counts it skipped."""


def journey(fn):
    JOURNEYS[fn.__name__] = fn
    return fn


class Journey:
    """What one journey works with: the session, one program folder, and the
    options it was run with."""

    def __init__(self, session, options):
        self.s = session
        self.options = options
        self.program = None
        self.cleanups = []  # run when the journey ends, last first

    def new_program(self, wrapper=None, extra_env=None, folder=None):
        log = os.path.join(self.s.dir, "memcheck") if self.options.memcheck else None
        self.program = Program(self.s, self.options.program, wrapper, extra_env, log, folder)
        return self.program

    def finish(self):
        """Every journey ends the way a user ends the program, with Sair, and
        the program must end cleanly."""
        if self.program is not None and self.program.alive():
            self.program.quit()


# ---- small checks shared by the journeys ---------------------------------------

def seconds_between(start, end):
    """Every HH:MM:SS text from start to end, both included."""
    texts = set()
    moment = start.replace(microsecond=0)
    while moment <= end:
        texts.add(moment.strftime("%H:%M:%S"))
        moment += datetime.timedelta(seconds=1)
    return texts


def config_value(program, section, key):
    section_now = None
    for line in program.read_bytes("version.cfg").decode("cp1252").split("\r\n"):
        if line.startswith("["):
            section_now = line.strip("[]")
        elif section_now == section and line.startswith(key + "="):
            return line[len(key) + 1:]
    return None


def set_config_value(program, section, key, value):
    """Edits version.cfg from outside the program, as a user with a text editor."""
    lines = program.read_bytes("version.cfg").decode("cp1252").split("\r\n")
    start = lines.index(f"[{section}]")
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[") or not lines[i]), len(lines))
    for i in range(start + 1, end):
        if lines[i].startswith(key + "="):
            lines[i] = f"{key}={value}"
            break
    else:
        lines.insert(end, f"{key}={value}")
    program.write_bytes("version.cfg", "\r\n".join(lines).encode("cp1252"))


def edit_text(program, edit, text):
    """Clicks into an edit, selects what it holds and types over it."""
    program.click(edit)
    Deadline.wait("the edit to take the focus", lambda: edit.has("focused"))
    program.s.key("ctrl+a")
    program.s.type_text(text)
    Deadline.wait(f"{text!r} in the edit", lambda: edit.text() == text)


def event_fields(form):
    """The edits of the event window in reading order: day, month, year,
    title, hour, minute."""
    return sorted(form.find_all(role="text", showing=True), key=lambda n: (n.extents()[1], n.extents()[0]))
