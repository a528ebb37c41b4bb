"""Texts read off the screen with OCR, and a comparison that forgives the
reader's slips but not a wrong text.

Wine gives the screen reader none of the texts inside Orvane's windows, so the
Windows journey reads them as a sighted user does: a rectangle of the screen
is cut out, made black on white (a selected line's white on blue too), blown
up, and given to tesseract with its Portuguese model.

At the program's small font the reader slips now and then ("Intormações",
"#" as "*", a lost dot), so a line passes when it holds exactly the same
numbers (times, dates, versions), is close enough to the expected one as a
whole (difflib ratio after normalising), and holds each of its words in
its place with at most one letter wrong (two in a word of eight or more).
Each picture is read in two ways (blown up to 3x and cut at a grey level,
or to 6x as it is); the first reading that passes counts, and every
reading goes to the log.
"""

import difflib
import os
import re
import subprocess
import unicodedata

import numpy

# Selected text is white on this (the program's highlight colour).
HIGHLIGHT = (0x30, 0x8C, 0xC6)
# ImageMagick settings of each reading, tried in order.
READINGS = (
    ("3x-cut", ["-resize", "300%", "-threshold", "70%"]),
    ("6x", ["-resize", "600%"]),
)
SIMILARITY = 0.85
NUMBER = re.compile(r"\d+(?:[:/.]\d+)*")
# A time of day as read, with room for the one digit too many that
# one_digit_slip forgives, in any of its three fields.
STAMP = re.compile(r"\d\d\d?:\d\d\d?:\d\d\d?")
# Written in an expected line where a time of day HH:MM:SS stands.
ANY_TIME = "{time}"


def tesseract_ready():
    """None when tesseract is installed with its Portuguese model, else what is missing."""
    try:
        done = subprocess.run(["tesseract", "--list-langs"], capture_output=True, text=True, timeout=60)
    except FileNotFoundError:
        return "tesseract is not installed (Debian: tesseract-ocr)"
    if "por" not in done.stdout.split():
        return "tesseract has no Portuguese model (Debian: tesseract-ocr-por)"
    return None


def black_on_white(rgb):
    """A grey picture of an RGB one, with every highlighted band turned to
    dark text on white like the rest."""
    grey = rgb.astype(float) @ (0.299, 0.587, 0.114)
    marked = (numpy.abs(rgb.astype(int) - HIGHLIGHT) <= 24).all(axis=2)
    rows = marked.sum(axis=1) >= 3
    highlight_grey = float(numpy.dot(HIGHLIGHT, (0.299, 0.587, 0.114)))
    y = 0
    while y < len(rows):
        if not rows[y]:
            y += 1
            continue
        top = y
        while y < len(rows) and rows[y]:
            y += 1
        columns = numpy.nonzero(marked[top:y].any(axis=0))[0]
        band = grey[top:y, columns[0]:columns[-1] + 1]
        # The highlight goes to white and the white text to black.
        grey[top:y, columns[0]:columns[-1] + 1] = (255 - band) * 255 / (255 - highlight_grey)
    return grey.clip(0, 255).astype(numpy.uint8)


class Reader:
    """Reads rectangles of the screen; keeps each picture it read (the last
    one of a name) and all that it read in a log, in `folder`."""

    def __init__(self, folder, prefix="wine-ocr"):
        self.folder = folder
        self.prefix = prefix
        self.log_path = os.path.join(folder, f"{prefix}.txt")
        open(self.log_path, "w").close()

    def read(self, rgb, name, single_line, mismatch):
        """Reads the picture in each way in turn until `mismatch(lines)`
        finds nothing wrong; returns (lines, None) then, else the last
        lines and why each reading failed."""
        grey = black_on_white(rgb)
        height, width = grey.shape
        raw = os.path.join(self.folder, f"{self.prefix}-{name}.pgm")
        with open(raw, "wb") as f:
            f.write(b"P5 %d %d 255\n" % (width, height) + grey.tobytes())
        env = dict(os.environ, OMP_THREAD_LIMIT="1")  # small pictures; the cores are busy
        failures = []
        try:
            for how, settings in READINGS:
                picture = os.path.join(self.folder, f"{self.prefix}-{name}-{how}.png")
                subprocess.run(["convert", raw, *settings, "-bordercolor", "white", "-border", "20", picture],
                               check=True, capture_output=True, timeout=60)
                done = subprocess.run(["tesseract", picture, "-", "-l", "por", "--psm", "7" if single_line else "6"],
                                      capture_output=True, text=True, timeout=60, env=env)
                lines = [line.strip() for line in done.stdout.splitlines() if line.strip()]
                why = mismatch(lines)
                with open(self.log_path, "a") as log:
                    log.write(f"[{name}, {how}] {why or 'passed'}\n" + "".join(f"  {line}\n" for line in lines))
                if why is None:
                    return lines, None
                failures.append(f"{how}: {why}")
            return lines, "; ".join(failures)
        finally:
            os.remove(raw)


def normalise(text):
    text = text.casefold().translate(str.maketrans({"“": '"', "”": '"', "„": '"', "«": '"', "»": '"'}))
    text = re.sub(r"\s*([>|()])\s*", r"\1", text)
    return re.sub(r"\s+", " ", text).strip()


def letters(text):
    """The letters of a text without their accents, case-folded, as words."""
    bare = "".join(c for c in unicodedata.normalize("NFKD", text.casefold()) if not unicodedata.combining(c))
    return re.findall(r"[^\W\d_]+", bare)


def misread_word(read, expected):
    """The first word of `expected` that the reading does not hold, in its
    place, with at most one letter missed or wrong (two from eight letters
    on); None when it holds them all.  Words run together or split apart
    by the reader count as read."""
    words = letters(expected)
    wanted = "".join(words)
    matched = [False] * len(wanted)
    aligned = difflib.SequenceMatcher(None, wanted, "".join(letters(read)), autojunk=False)
    for block in aligned.get_matching_blocks():
        matched[block.a:block.a + block.size] = [True] * block.size
    at = 0
    for word in words:
        slips = matched[at:at + len(word)].count(False)
        if slips > 1 + len(word) // 8:
            return word
        at += len(word)
    return None


def one_digit_slip(read, time):
    """Whether a time of day read passes for `time`: the same, or with one
    digit misread (a 5 read as 3) or one digit too many (59 read as 539),
    the slips OCR makes in small digits."""
    if len(read) == len(time):
        return sum(a != b for a, b in zip(read, time)) <= 1
    return len(read) == len(time) + 1 and any(read[:i] + read[i + 1:] == time for i in range(len(read)))


def line_mismatch(read, expected):
    """None when the line read passes for the expected one, else why not.
    `expected` is a text, or (text, times) for a text that starts with a time
    of day written ANY_TIME, which must be read as one of `times`."""
    if isinstance(expected, tuple):
        expected, times = expected
        stamp = STAMP.match(read)
        if not stamp:
            return "no time HH:MM:SS at its start"
        if not any(one_digit_slip(stamp.group(0), time) for time in times):
            return f"the time {stamp.group(0)} is not within {min(times)}..{max(times)}"
        expected = expected.replace(ANY_TIME, stamp.group(0))
    if NUMBER.findall(read) != NUMBER.findall(expected):
        return f"numbers {NUMBER.findall(read)}, expected {NUMBER.findall(expected)}"
    similarity = difflib.SequenceMatcher(None, normalise(read), normalise(expected)).ratio()
    if similarity < SIMILARITY:
        return f"similarity {similarity:.2f} < {SIMILARITY}"
    word = misread_word(read, expected)
    if word:
        return f"the word {word!r} is not there"
    return None


def lines_mismatch(read, expected):
    """None when the lines read pass for the expected ones, one for one and
    no more, else why not."""
    if len(read) != len(expected):
        return f"{len(read)} lines read, {len(expected)} expected"
    for number, (line, wanted) in enumerate(zip(read, expected), 1):
        why = line_mismatch(line, wanted)
        if why:
            text = wanted[0] if isinstance(wanted, tuple) else wanted
            return f"line {number} {line!r} is not {text!r}: {why}"
    return None
