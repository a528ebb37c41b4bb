"""What every part of the end-to-end driver shares: the program's window
captions, the failure a journey raises, its checks, and the poll with a
deadline that every wait is (under memcheck the deadlines stretch)."""

import time

MAIN_TITLE = "Orvane Utilies [1.0.0]"
APP_TITLE = "Orvane - por Equipe Orvane"
LOCK_TITLE = "ScreenBloqu"


class JourneyFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise JourneyFailure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise JourneyFailure(f"{what}: expected {expected!r}, got {actual!r}")


class Deadline:
    """A poll loop with a time limit; `scale` stretches every limit (memcheck)."""

    scale = 1.0

    @classmethod
    def wait(cls, what, probe, timeout=10.0, interval=0.05):
        limit = time.monotonic() + timeout * cls.scale
        last_error = None
        while True:
            try:
                value = probe()
                if value:
                    return value
            except JourneyFailure:
                raise
            except Exception as error:  # a widget that vanished mid-read
                last_error = error
            if time.monotonic() > limit:
                detail = f" (last error: {last_error})" if last_error else ""
                raise JourneyFailure(f"timed out after {timeout * cls.scale:.0f} s waiting for {what}{detail}")
            time.sleep(interval)
