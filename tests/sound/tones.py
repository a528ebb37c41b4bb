#!/usr/bin/env python3
"""Tones through a real sound server.

Starts a private PulseAudio with a null sink, records the sink's monitor while
the tone player sounds the alarm's series through the program's tone layer, and
checks every tone's pitch and length, the silences inside it and when each call
returned. The same player also runs before the server exists and while it is
stopped, where each tone must still take its length, and after the server is
started again, where the next series must be heard.

    tones.py PLAYER        exits 0 on success, 1 on a failure, 77 when
                           PulseAudio cannot run here
"""

import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
# The alarm: three tones before the "ALERTA!" box and one after it.
ALARM = [(1000, 200), (600, 200), (300, 200), (2000, 300)]
PITCH_TOLERANCE = 0.01
LENGTH_TOLERANCE_MS = 10
MAX_GAP_MS = 20
MAX_RETURN_DELAY_MS = 50
# A call may not return before its tone has been played; this much slack is the
# uncertainty of laying the recording over the monotonic clock.
EARLY_SLACK_MS = 3


def skip(why):
    print(f"SKIP: {why}")
    sys.exit(SKIP)


try:
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import analysis
    from pulse import RATE, Recorder, Server
except ImportError as e:
    skip(f"python3-numpy is needed to analyse the recording ({e})")


class Player:
    def __init__(self, path, env):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=env, text=True, bufsize=1)
        self.stderr = []
        self.lines = queue.Queue()
        threading.Thread(target=self._drain, daemon=True).start()
        threading.Thread(target=self._listen, daemon=True).start()
        self._expect("ready", 10)

    def _drain(self):
        for line in self.proc.stderr:
            self.stderr.append(line.rstrip())

    def _listen(self):
        for line in self.proc.stdout:
            self.lines.put(line.strip())
        self.lines.put(None)

    def _expect(self, word, timeout):
        lines = []
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0, deadline - time.monotonic()))
            except queue.Empty:
                raise RuntimeError(f"the player did not answer within {timeout} s; it said {lines}")
            if line is None:
                raise RuntimeError(f"the player ended; it said {lines} and {self.stderr}")
            if line == word:
                return lines
            lines.append(line)

    def command(self, text, timeout=15):
        """Runs one command; returns its calls as (hz, ms, begin ns, return ns)."""
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()
        calls = []
        for line in self._expect("done", timeout):
            word, *rest = line.split()
            if word != "beep":
                raise RuntimeError(f"the player said: {line}")
            calls.append(tuple(int(v) for v in rest))
        return calls

    def quit(self):
        self.proc.stdin.write("quit\n")
        self.proc.stdin.flush()
        self.proc.wait(10)
        return self.proc.returncode


failures = []


def check(ok, text):
    print(("ok    " if ok else "FAIL  ") + text)
    if not ok:
        failures.append(text)


def check_silent(calls, label):
    """Without a server every call still takes its tone's length, and no more than the margin."""
    for hz, ms, begin, end in calls:
        took = (end - begin) / 1e6
        check(ms - 1 <= took <= ms + MAX_RETURN_DELAY_MS,
              f"{label}: {hz} Hz {ms} ms returned after {took:.1f} ms in silence")


def check_heard(calls, recording, label):
    x, origin = recording
    found = analysis.tones(x, RATE)
    check(len(found) == len(calls),
          f"{label}: {len(found)} tones recorded for {len(calls)} calls "
          f"({', '.join(f'{t.hz:.1f} Hz' if t.hz else '?' for t in found)})")
    if len(found) != len(calls):
        return
    print(f"{label}:  expected        measured            longest gap  starts after call  returns after tone")
    for (hz, ms, begin, end), tone in zip(calls, found):
        length = (tone.end - tone.start) * 1000 / RATE
        gap = max(tone.gaps, default=0) * 1000 / RATE
        heard_from = origin + tone.start * 1_000_000_000 // RATE
        heard_to = origin + tone.end * 1_000_000_000 // RATE
        start_delay = (heard_from - begin) / 1e6
        return_delay = (end - heard_to) / 1e6
        print(f"{label}:  {hz:4d} Hz {ms} ms   {tone.hz:8.2f} Hz {length:6.1f} ms"
              f"   {gap:6.1f} ms      {start_delay:6.1f} ms          {return_delay:6.1f} ms")
        check(tone.hz is not None and abs(tone.hz - hz) <= PITCH_TOLERANCE * hz,
              f"{label}: {hz} Hz tone measured at {tone.hz:.2f} Hz")
        check(abs(length - ms) <= LENGTH_TOLERANCE_MS, f"{label}: {hz} Hz tone lasted {length:.1f} ms of {ms}")
        check(gap <= MAX_GAP_MS, f"{label}: {hz} Hz tone's longest gap {gap:.1f} ms")
        check(-EARLY_SLACK_MS <= return_delay <= MAX_RETURN_DELAY_MS,
              f"{label}: {hz} Hz call returned {return_delay:.1f} ms after its tone ended")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for tool in ("pulseaudio", "pactl", "parec"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed (Debian's pulseaudio and pulseaudio-utils)")

    root = tempfile.mkdtemp(prefix="orvane-sound-")
    env = dict(os.environ)
    # A private server: its socket, cookie and state stay in this folder, and
    # root may run it as a user daemon (it warns, and works).
    env["XDG_RUNTIME_DIR"] = os.path.join(root, "run")
    env["HOME"] = os.path.join(root, "home")
    env.pop("PULSE_SERVER", None)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    os.makedirs(env["HOME"])
    os.environ.update(env)

    server = Server(root)
    player = None
    try:
        if not server.start():
            skip(f"PulseAudio cannot start here:\n{server.log()}")
        server.stop()

        # The program starts before any sound server does.
        player = Player(sys.argv[1], env)
        check_silent(player.command("tone 1000 200"), "no server")

        if not server.start():
            raise RuntimeError(f"PulseAudio did not start:\n{server.log()}")
        rec = Recorder()
        calls = player.command("alarm")
        check_heard(calls, rec.finish(), "server started")

        server.stop()
        check_silent(player.command("alarm"), "server stopped")

        if not server.start():
            check(False, f"PulseAudio did not start again:\n{server.log()}")
        else:
            rec = Recorder()
            calls = player.command("alarm")
            check_heard(calls, rec.finish(), "server restarted")

        check(player.quit() == 0, "the player ended cleanly")
    except RuntimeError as e:
        check(False, str(e))
    finally:
        if player and player.proc.poll() is None:
            player.proc.kill()
        server.stop()
        if player and player.stderr:
            print("player's messages:\n  " + "\n  ".join(player.stderr))
        shutil.rmtree(root, ignore_errors=True)

    if failures:
        print(f"{len(failures)} check(s) failed")
        sys.exit(1)
    print("all tones as expected")


if __name__ == "__main__":
    main()
