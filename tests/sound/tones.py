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
import signal
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
RATE = 48000
SINK = "orvane_test"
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
    import numpy as np

    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import analysis
except ImportError as e:
    skip(f"python3-numpy is needed to analyse the recording ({e})")


class Server:
    """A PulseAudio user daemon with only a null sink, in a private runtime folder."""

    def __init__(self, root):
        self.root = root
        self.proc = None
        self.starts = 0

    def start(self):
        self.starts += 1
        log = open(os.path.join(self.root, f"pulseaudio-{self.starts}.log"), "w")
        self.proc = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--log-target=stderr", "--log-level=warning",
             "-L", "module-native-protocol-unix",
             "-L", f"module-null-sink sink_name={SINK} rate={RATE} channels=1 format=s16le"],
            stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                break
            if subprocess.run(["pactl", "info"], capture_output=True).returncode == 0:
                return True
            time.sleep(0.05)
        self.stop()
        return False

    def log(self):
        with open(os.path.join(self.root, f"pulseaudio-{self.starts}.log")) as f:
            return f.read()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None


class Recorder:
    """The sink's monitor as int16 samples, each read stamped on the monotonic clock."""

    def __init__(self):
        # A short latency, or the monitor leaves out the first milliseconds of each stream.
        self.proc = subprocess.Popen(
            ["parec", f"--device={SINK}.monitor", "--raw", "--format=s16le", f"--rate={RATE}",
             "--channels=1", "--latency-msec=1"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.chunks = []  # (monotonic ns at the read, bytes)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        # parec takes about half a second to deliver its first samples.
        deadline = time.monotonic() + 10
        while not self.chunks:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError(f"parec recorded nothing: {self.proc.stderr.read1().decode()}")
            time.sleep(0.01)
        time.sleep(0.1)

    def _read(self):
        fd = self.proc.stdout.fileno()
        while True:
            data = os.read(fd, 65536)
            if not data:
                return
            self.chunks.append((time.monotonic_ns(), data))

    def finish(self):
        """Stops recording; returns the samples and the monotonic ns of sample 0."""
        time.sleep(0.2)  # the tail of the last tone is still on its way
        self.proc.terminate()
        self.proc.wait(5)
        self.thread.join(5)
        raw = b"".join(c for _, c in self.chunks)
        x = np.frombuffer(raw[: len(raw) // 2 * 2], dtype="<i2")
        # A sample is read at the earliest as it is played: the read that came
        # soonest after its last sample places the recording on the clock.
        origin, total = None, 0
        for t, data in self.chunks:
            total += len(data) // 2
            o = t - total * 1_000_000_000 // RATE
            origin = o if origin is None else min(origin, o)
        return x, origin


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
