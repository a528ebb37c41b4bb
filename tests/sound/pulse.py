"""A private PulseAudio with one null sink, and a recorder of its monitor.

The server keeps its socket, cookie and state in the XDG_RUNTIME_DIR and HOME
of the environment it is started with; root may run it as a user daemon (it
warns, and works). Programs started with the same XDG_RUNTIME_DIR play into
the null sink, whose monitor the recorder reads.
"""

import os
import signal
import subprocess
import threading
import time

import numpy as np

RATE = 48000
SINK = "orvane_test"


class Server:
    """A PulseAudio user daemon with only a null sink, in a private runtime folder."""

    def __init__(self, root, env=None):
        self.root = root
        self.env = env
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
            stdout=log, stderr=subprocess.STDOUT, env=self.env)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                break
            if subprocess.run(["pactl", "info"], capture_output=True, env=self.env).returncode == 0:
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

    def __init__(self, env=None):
        # A short latency, or the monitor leaves out the first milliseconds of each stream.
        self.proc = subprocess.Popen(
            ["parec", f"--device={SINK}.monitor", "--raw", "--format=s16le", f"--rate={RATE}",
             "--channels=1", "--latency-msec=1"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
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
