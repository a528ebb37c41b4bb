"""Finds the tones in a mono recording and measures them.

A tone is a stretch of sound between silences; its pitch is counted from the
rising zero crossings, interpolated between samples. A tone interrupted by a
short silence (the device starving) stays one tone, with the silence recorded
as a gap inside it.
"""

from dataclasses import dataclass, field

import numpy as np

# Samples at or below this magnitude are silence; the tones peak near 16384.
FLOOR = 40
# A silence shorter than this is the dip of a fade or a zero crossing, not a gap.
MIN_SILENCE_S = 0.0005
# Two sounds of the same pitch closer than this are one tone with a gap in it.
JOIN_S = 0.100


@dataclass
class Tone:
    start: int  # first sample above the floor
    end: int  # one past the last sample above the floor
    hz: float
    gaps: list = field(default_factory=list)  # lengths in samples of silences inside
    pieces: list = field(default_factory=list)  # (start, end) of the sound between the gaps


def _sounds(x, rate):
    """(start, end) sample ranges of sound, split at silences of MIN_SILENCE_S or more."""
    loud = np.flatnonzero(np.abs(x.astype(np.int32)) > FLOOR)
    if loud.size == 0:
        return []
    breaks = np.flatnonzero(np.diff(loud) > MIN_SILENCE_S * rate)
    starts = np.concatenate(([loud[0]], loud[breaks + 1]))
    ends = np.concatenate((loud[breaks], [loud[-1]])) + 1
    return list(zip(starts.tolist(), ends.tolist()))


def _cycles(x):
    """Whole cycles between the first and last rising zero crossings, and the samples they span."""
    x = x.astype(np.float64)
    i = np.flatnonzero((x[:-1] < 0) & (x[1:] >= 0))
    if i.size < 2:
        return 0, 0.0
    t = i + x[i] / (x[i] - x[i + 1])
    return t.size - 1, t[-1] - t[0]


def pitch(pieces, rate):
    """Frequency in Hz of the sound in `pieces`, counted within each, or None if too short."""
    cycles, span = 0, 0.0
    for piece in pieces:
        c, s = _cycles(piece)
        cycles += c
        span += s
    return cycles * rate / span if cycles >= 2 else None


def tones(x, rate):
    """The tones of recording `x` (int16 samples at `rate`), in order."""
    found = []
    for start, end in _sounds(x, rate):
        hz = pitch([x[start:end]], rate)
        last = found[-1] if found else None
        same = (
            last is not None
            and start - last.end < JOIN_S * rate
            and (hz is None or last.hz is None or abs(hz - last.hz) <= 0.02 * last.hz)
        )
        if same:
            last.gaps.append(start - last.end)
            last.end = end
            last.pieces.append((start, end))
            whole = pitch([x[a:b] for a, b in last.pieces], rate)
            last.hz = whole if whole is not None else last.hz
        else:
            found.append(Tone(start, end, hz, [], [(start, end)]))
    return found
