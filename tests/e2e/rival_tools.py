"""Tools of the journeys where other programs act against the lock: Rival,
another program on the display told what to do, Sampler, the screen's
pixels read fast, and the figures of the times they measure."""

import math
import os
import select
import statistics
import subprocess
import sys
import time

from driver import JourneyFailure, check, check_equal

RIVAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hostile", "rival.py")


class Rival:
    """Another program on the display (hostile/rival.py), told what to do a
    line at a time; it ends with the session."""

    def __init__(self, s, *order):
        self.proc = subprocess.Popen([sys.executable, RIVAL, *map(str, order)], env=s.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, start_new_session=True)
        s.procs.append(self.proc)
        self.heard = b""

    def say(self, order):
        self.proc.stdin.write(order.encode() + b"\n")
        self.proc.stdin.flush()

    def hear(self, expected, timeout=10.0):
        """Waits for the rival's next line, which must start with `expected`;
        returns the words after it."""
        limit = time.monotonic() + timeout
        while b"\n" not in self.heard:
            left = limit - time.monotonic()
            check(left > 0 and select.select([self.proc.stdout], [], [], left)[0],
                  f"the rival did not say {expected!r} within {timeout:.0f} s")
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                raise JourneyFailure(f"the rival ended (exit code {self.proc.wait()}) before saying {expected!r}")
            self.heard += chunk
        line, self.heard = self.heard.split(b"\n", 1)
        words = line.decode().split(" ")
        check_equal(words[0], expected, "what the rival said")
        return words[1:]


class Sampler:
    """The screen's pixels read straight from the X server on a connection of
    its own, a few rows at a time: fast enough to time what shows for a few
    milliseconds."""

    def __init__(self, s):
        import numpy
        from Xlib import X, display
        self.numpy, self.X = numpy, X
        self.d = display.Display(s.env["DISPLAY"])
        self.root = self.d.screen().root

    def colours(self, rect):
        x, y, width, height = rect
        data = self.root.get_image(x, y, width, height, self.X.ZPixmap, 0xffffffff).data
        return self.numpy.frombuffer(data, dtype=self.numpy.uint32) & 0xffffff

    def white(self, rects):
        return all((self.colours(rect) == 0xffffff).all() for rect in rects)

    def samples(self, rects):
        """Samples back to back, for ever: whether every pixel of `rects` was
        white, when, and the time one sample has taken so far."""
        t0 = time.monotonic()
        count = 0
        while True:
            white = self.white(rects)
            now = time.monotonic()
            count += 1
            yield white, now, (now - t0) / count
            time.sleep(0.0005)  # the program and the X server get their turn

    def until_white(self, rects, since, within):
        """Samples until every pixel of `rects` is white: the seconds from
        `since`, whether anything else showed first, and the time one sample
        took."""
        shown = False
        for white, now, period in self.samples(rects):
            if white:
                return now - since, shown, period
            shown = True
            check(now - since < within, f"the screen was not white again within {within:.1f} s")

    def shown_between(self, rects, since, within):
        """Samples until `within` seconds after `since`: when anything but
        white was first and last seen in `rects`, in seconds from `since`
        (None when never), and the time one sample took. A compositing
        manager paints a frame or more after the X server has changed, so what
        shows is only known by watching for a while."""
        first = last = None
        for white, now, period in self.samples(rects):
            if not white:
                last = now - since
                first = last if first is None else first
            if now - since >= within:
                return first, last, period


def rows(rect, step=48, panel=None):
    """One-pixel rows `step` apart across `rect`; each row that crosses the
    `panel` rectangle is taken on either side of it."""
    x, y, width, height = rect
    taken = []
    for row in [*range(y + 2, y + height, step), y + height - 1]:
        if panel and panel[1] <= row < panel[1] + panel[3]:
            left, right = panel[0], panel[0] + panel[2]
            taken += [(x, row, left - x, 1), (right, row, x + width - right, 1)]
        else:
            taken.append((x, row, width, 1))
    return taken


def percentile(values, share):
    """The nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(share * len(ordered)) - 1)]


def report_times(what, times, limits, memcheck):
    """Prints the median, p90 and max of `times` (seconds); checks p90 and
    max against `limits` unless under memcheck."""
    figures = statistics.median(times), percentile(times, 0.9), max(times)
    print(f"  {what}: median {figures[0] * 1000:.1f} ms, p90 {figures[1] * 1000:.1f} ms, "
          f"max {figures[2] * 1000:.1f} ms over {len(times)} tries "
          f"({', '.join(f'{t * 1000:.0f}' for t in times)})", flush=True)
    return [f"{what}: {name} {value * 1000:.1f} ms > {limit * 1000:.0f} ms"
            for name, value, limit in zip(("p90", "max"), figures[1:], limits)
            if value > limit and not memcheck]
