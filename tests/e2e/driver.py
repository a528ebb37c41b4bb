"""Drives the built Orvane as a user would, on a private X display.

A Session owns an Xvfb display with openbox, a D-Bus session bus and the
accessibility bus that Qt talks to.  A Program is one copy of the executable
in its own fresh folder, started on that display; it is driven with real
pointer clicks and key presses (xdotool), and read back through the
accessibility tree (window titles, list lines, status-bar panels, box texts)
and from the files it leaves in its folder.

Every wait is a poll with a deadline; under memcheck the deadlines stretch.

The driver is in parts by job, each beside this file: base (the window
captions, JourneyFailure, the checks and Deadline), xserver (what the X
server shows), user_input (pointer, keys and the accessibility tree's Node),
session (the Session itself) and program (ProgramFolder and Program).  The
journeys and the scripts import all of it from here.
"""

import signal
import subprocess
import sys

# Run as a script, its parts are imported from beside it: nothing written
# into the source tree.
sys.dont_write_bytecode = True

from base import APP_TITLE, LOCK_TITLE, MAIN_TITLE, Deadline, JourneyFailure, check, check_equal  # noqa: E402
from program import PROGRAM_ENV, VALGRIND, VALGRIND_ERROR_EXIT, Program, ProgramFolder  # noqa: E402
from session import WINDOW_MANAGERS, Session  # noqa: E402
from user_input import Node  # noqa: E402

__all__ = ["APP_TITLE", "LOCK_TITLE", "MAIN_TITLE", "Deadline", "JourneyFailure", "check", "check_equal",
           "PROGRAM_ENV", "VALGRIND", "VALGRIND_ERROR_EXIT", "Program", "ProgramFolder", "WINDOW_MANAGERS",
           "Session", "Node", "main"]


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
