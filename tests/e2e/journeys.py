#!/usr/bin/python3
"""User journeys through the built Orvane, end to end.

Each journey copies the executable into a fresh empty folder, starts it on a
private X display with openbox, drives it with the pointer and the keyboard,
and checks what the windows show and what the program leaves on disk.

    journeys.py --program build/src/app/Orvane --artifacts DIR [--memcheck] JOURNEY...

With --memcheck every start of the program runs under valgrind's memcheck,
and the journey fails when memcheck reports an error or a definite leak.
A journey that fails leaves a screenshot, the program's folder, its output
and any memcheck logs under DIR/<journey>.

The journeys live by area beside this file: journeys_basics, the lock's in
journeys_lock (its basics), journeys_lock_desktops, journeys_lock_rivals and
journeys_lock_compositors, then journeys_data, journeys_updates and journeys_desktop; this one runs them.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from driver import Deadline, Session  # noqa: E402
from journeys_shared import JOURNEYS, SESSIONS, Journey, JourneySkipped  # noqa: E402
# Each area registers its journeys as it is imported.
import journeys_basics  # noqa: E402,F401
import journeys_lock  # noqa: E402,F401
import journeys_lock_desktops  # noqa: E402,F401
import journeys_lock_rivals  # noqa: E402,F401
import journeys_lock_compositors  # noqa: E402,F401
import journeys_data  # noqa: E402,F401
import journeys_updates  # noqa: E402,F401
import journeys_desktop  # noqa: E402,F401


def keep_artifacts(j, name, folder):
    os.makedirs(folder, exist_ok=True)
    j.s.screenshot(os.path.join(folder, "screen.png"))
    with open(os.path.join(folder, "windows.txt"), "w") as f:
        f.write(j.s.run(["xwininfo", "-root", "-tree"]))
        f.write(j.s.run(["xprop", "-root", "_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST_STACKING"]))
        for proc in j.s.procs:
            state = "running" if proc.poll() is None else f"ended ({proc.returncode})"
            f.write(f"{proc.args[0]}: {state}\n")
            if proc.poll() is None:
                try:
                    with open(f"/proc/{proc.pid}/wchan") as w:
                        f.write(f"  waiting in {w.read()}\n")
                except OSError:
                    pass
    p = j.program
    if p is not None:
        p.kill()
        shutil.copytree(p.folder, os.path.join(folder, "program"), dirs_exist_ok=True)
        for entry in os.listdir(j.s.dir):
            if entry.startswith(("program-output", "memcheck")):
                shutil.copy(os.path.join(j.s.dir, entry), folder)


def run(name, options):
    folder = os.path.join(options.artifacts, name + ("-memcheck" if options.memcheck else ""))
    shutil.rmtree(folder, ignore_errors=True)
    manager = SESSIONS.get(name, {}).get("wm")
    missing = [program for program in Session.programs_of(manager) if not shutil.which(program)] \
        if isinstance(manager, str) else []
    if missing:
        print(f"SKIPPED {name}: {', '.join(missing)} not installed", flush=True)
        return None
    session = Session(**SESSIONS.get(name, {}), sound=options.sound, root=options.root)
    j = Journey(session, options)
    began = time.monotonic()
    try:
        session.start()
        JOURNEYS[name](j)
        j.finish()
        print(f"PASS {name} ({time.monotonic() - began:.1f} s)", flush=True)
        if options.memcheck and j.program is not None:
            for line in j.program.memcheck_summaries():
                print(f"  memcheck, {line}", flush=True)
        return True
    except JourneySkipped as why:
        print(f"SKIPPED {name}: {why}", flush=True)
        return None
    except BaseException as error:
        print(f"FAIL {name} ({time.monotonic() - began:.1f} s): {error}", flush=True)
        traceback.print_exc()
        try:
            if session.env:
                print(f"  at the end: {session.describe()}", flush=True)
        except Exception as unknown:
            print(f"  the screen could not be described: {unknown}", flush=True)
        try:
            if session.env:
                keep_artifacts(j, name, folder)
                print(f"  screenshot and program files kept in {folder}", flush=True)
        except Exception as kept:
            print(f"  could not keep the artefacts: {kept}", flush=True)
        if isinstance(error, KeyboardInterrupt):
            raise
        return False
    finally:
        if j.program is not None:
            j.program.kill()
            shutil.rmtree(j.program.folder, ignore_errors=True)
        for cleanup in reversed(j.cleanups):
            cleanup()
        session.stop()


def main():
    # A test runner that gives up on a journey ends it with SIGTERM: clean up
    # the display and the program all the same.
    def stopped(*_):
        raise SystemExit("stopped from outside (SIGTERM)")
    signal.signal(signal.SIGTERM, stopped)
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True, help="the built Orvane executable")
    parser.add_argument("--artifacts", required=True, help="where a failing journey leaves its files")
    parser.add_argument("--memcheck", action="store_true", help="run the program under valgrind's memcheck")
    parser.add_argument("--sound", action="store_true",
                        help="a private sound server plays the tones, and the alarm journey checks them")
    parser.add_argument("--root", help="run the program chrooted here (a release folder's check)")
    parser.add_argument("journeys", nargs="*", help=f"any of: {', '.join(JOURNEYS)} (default: all)")
    options = parser.parse_args()
    options.program = os.path.abspath(options.program)
    options.artifacts = os.path.abspath(options.artifacts)
    unknown = [n for n in options.journeys if n not in JOURNEYS]
    if unknown:
        parser.error(f"unknown journeys: {', '.join(unknown)}")
    names = options.journeys or list(JOURNEYS)
    if len(names) > 1:
        # One process per journey: the accessibility library binds itself to
        # the first session's buses.
        failed = []
        for name in names:
            argv = [sys.executable, os.path.abspath(__file__), "--program", options.program,
                    "--artifacts", options.artifacts] + (["--memcheck"] if options.memcheck else []) \
                + (["--sound"] if options.sound else []) + (["--root", options.root] if options.root else []) + [name]
            if subprocess.run(argv).returncode != 0:
                failed.append(name)
        if failed:
            print(f"failed: {', '.join(failed)}", flush=True)
        return 1 if failed else 0
    if options.memcheck:
        Deadline.scale = 6.0
    result = run(names[0], options)
    return 77 if result is None else 0 if result else 1


if __name__ == "__main__":
    sys.exit(main())
