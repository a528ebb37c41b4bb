"""The everyday journeys: a first start, alarms, the sign, an event."""

import datetime
import glob
import os
import re
import time

from driver import APP_TITLE, MAIN_TITLE, Deadline, check, check_equal
from journeys_shared import FIRST_RUN_CFG, STAMP, edit_text, event_fields, journey, seconds_between

# Debian's preload library, for a clock read from a file (the faketime
# command's own setting would take precedence over the file).
FAKETIME_LIBRARY = (glob.glob("/usr/lib/*/faketime/libfaketime.so.1") or ["libfaketime.so.1"])[0]


def check_owned(program, title):
    """A window of the program other than the main one belongs to the main
    window (WM_TRANSIENT_FOR) and stays out of the task bar and the pager, so
    the program has one entry there."""
    s = program.s
    window = Deadline.wait(f"the window {title!r} on screen", lambda: s.mapped_windows(title))[0]
    main = s.mapped_windows(MAIN_TITLE)
    owner = re.search(r"window id # (0x[0-9a-f]+)", s.run(["xprop", "-id", str(window), "WM_TRANSIENT_FOR"]))
    check(owner and [int(owner.group(1), 16)] == main, f"{title!r} is not owned by the main window {main}")
    state = s.net_wm_state(window)
    check("_NET_WM_STATE_SKIP_TASKBAR" in state and "_NET_WM_STATE_SKIP_PAGER" in state,
          f"{title!r} has a task-bar or pager entry: {state.strip()}")


@journey
def first_start(j):
    """A first start writes the settings file and the event folder, shows the
    main window with its two log lines, and "Sair" ends the program."""
    p = j.new_program()
    before = datetime.datetime.now()
    main = p.start()
    after = datetime.datetime.now()

    check_equal(main.name, MAIN_TITLE, "main window caption")
    check_equal(p.read_bytes("version.cfg"), FIRST_RUN_CFG, "version.cfg after a first start")
    check(os.path.isdir(p.path("src")), "the src folder is missing")
    check_equal(os.listdir(p.path("src")), [], "content of the new src folder")

    lines = p.log_lines()
    check_equal(len(lines), 2, f"number of log lines in {lines!r}")
    first = re.fullmatch(STAMP + r"> Carregando módulos\.", lines[0])
    second = re.fullmatch(STAMP + r"> Módulos carregados\.", lines[1])
    check(first and second, f"start-up log lines: {lines!r}")
    check_equal(second.group(1), first.group(1), "time stamp of the second log line")
    check(first.group(1) in seconds_between(before, after),
          f"log time {first.group(1)} is not the time of the start ({before:%H:%M:%S} to {after:%H:%M:%S})")

    check_equal(p.status_panels()[:3], ["Seu Signo:", "NULL", "Fase: 1.0.0"], "status bar panels")
    Deadline.wait("the running date and time in the status bar",
                  lambda: re.fullmatch(r"\d\d/\d\d/\d{4} \| \d\d:\d\d:\d\d", p.status_panels()[3]))

    # Sair: the window goes at once, the program a second later.
    p.menu("Vida", "Sair")
    clicked = time.monotonic()
    Deadline.wait("the main window to be hidden", lambda: not p.s.mapped_windows(MAIN_TITLE), 0.9)
    p.wait_exit(5)
    elapsed = time.monotonic() - clicked
    check(elapsed >= 0.9, f"the program ended {elapsed:.2f} s after Sair, before its one-second pause")


@journey
def alarm(j):
    """An alarm sounds at its minute: the clock is set by libfaketime shortly
    before 07:30, the alarm is added through its panel, and the ALERTA! box
    comes up one second after 07:30:00 plus the three tones."""
    start = "2026-01-01 07:29:47" if not j.options.memcheck else "2026-01-01 07:29:20"
    p = j.new_program(wrapper=["faketime", "-f", "@" + start],
                      extra_env={"FAKETIME_DONT_FAKE_MONOTONIC": "1"})
    main = p.start()
    clock = lambda: p.status_panels()[3]
    Deadline.wait("the faked clock in the status bar", lambda: clock().startswith("01/01/2026 | 07:29:"))

    add_alarm(p, main, "07", "30")
    check_equal(p.alarm_lines(), ["07:30:00"], "alarm list")
    check(clock() < "01/01/2026 | 07:29:58", f"too late to wait for 07:30 ({clock()!r})")

    # Nothing sounds before the minute; the box comes up a second into it,
    # after 600 ms of tones. While waiting, the seconds turning over in the
    # status bar tie the faked clock to this process's clock: each turn, seen
    # at most a tick (250 ms) and a poll late, bounds the faked time from
    # below, which times the box's coming to within about a third of a second.
    def seconds_of(text):
        h, m, sec = (int(x) for x in text.split(" | ")[1].split(":"))
        return h * 3600 + m * 60 + sec

    recording = j.s.record() if j.s.sound else None
    offset = None  # faked seconds minus time.monotonic(), a lower bound
    shown = clock()
    limit = time.monotonic() + 40 * Deadline.scale
    while True:
        check(time.monotonic() < limit, f"no ALERTA! box by {shown!r}")
        try:
            box = alert_box(p)
            now = time.monotonic()
            if box is not None:
                break
            text = clock()
            now = time.monotonic()
        except Exception:  # the tree changes as the box comes up
            continue
        if text != shown:
            shown = text
            offset = max(offset if offset is not None else -1e18, seconds_of(text) - now)
        time.sleep(0.02)
    check(offset is not None, "the status bar clock did not run before the alarm")
    after_minute = now + offset - seconds_of("x | 07:30:00")
    check_equal(box.name, APP_TITLE, "caption of the alarm box")
    check("ALERTA!" in box.labels(), f"alarm box says {box.labels()!r}")
    print(f"  the ALERTA! box came up about {after_minute:.2f} s after 07:30:00", flush=True)
    earliest, latest = (1.2, 3.5) if not j.options.memcheck else (1.0, 60.0)
    check(earliest <= after_minute <= latest,
          f"the alarm box came up about {after_minute:.2f} s after 07:30:00, "
          f"not a second after it plus the tones")
    p.press_ok(box)
    check_equal(p.alarm_lines(), ["07:30:00"], "alarm list after the alert")
    Deadline.wait("the main window to be active again", lambda: main.has("active"))
    if recording is not None:
        check_tones_heard(recording, [(1000, 200), (600, 200), (300, 200), (2000, 300)])


def add_alarm(p, main, hour, minute):
    """Adds an alarm through Vida > Novo Alarme, whose boxes open at 00:00."""
    p.menu("Vida", "Novo Alarme")
    panel = Deadline.wait("the alarm panel", lambda: main.find(role="label", name="Escolha o horário:"))
    hour_box, minute_box = sorted(main.find_all(role="combo box", showing=True), key=lambda n: n.extents()[0])
    check_equal((hour_box.name, hour_box.find(role="text").text(),
                 minute_box.name, minute_box.find(role="text").text()),
                ("Horas", "00", "Minutos", "00"), "the alarm boxes when the panel opens")
    edit_text(p, hour_box.find(role="text"), hour)
    edit_text(p, minute_box.find(role="text"), minute)
    p.click(main.find(role="push button", name="Adicionar"))
    Deadline.wait("the panel to close", lambda: not panel.has("showing"))


def alert_box(p):
    """The ALERTA! box if it is showing, without waiting for one."""
    app = p.app()
    for w in app.children() if app else []:
        if w.role == "alert" and w.has("showing"):
            return w
    return None


@journey
def alarm_clock_jump(j):
    """A clock stepped forward over an alarm's time rings it once, late, and
    the activity log says so; stepped back over it, the clock does not ring
    it again. libfaketime reads the program's clock from a file, an offset
    from the real clock, which the journey rewrites to step it."""
    clock_file = os.path.join(j.s.dir, "faked-clock")

    def set_clock(hms):
        offset = datetime.datetime.fromisoformat("2026-01-01T" + hms) - datetime.datetime.now()
        # Replaced whole: the program never reads a half-written file.
        with open(clock_file + ".new", "w") as f:
            f.write(f"{offset.total_seconds():+.3f}\n")
        os.replace(clock_file + ".new", clock_file)

    at = lambda hms: "01/01/2026 | " + hms
    set_clock("07:30:00")
    p = j.new_program(extra_env={"LD_PRELOAD": FAKETIME_LIBRARY, "FAKETIME_TIMESTAMP_FILE": clock_file,
                                 "FAKETIME_NO_CACHE": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1"})
    main = p.start()
    clock = lambda: p.status_panels()[3]
    Deadline.wait("the faked clock in the status bar", lambda: clock().startswith(at("07:3")))
    add_alarm(p, main, "07", "32")
    check_equal(p.alarm_lines(), ["07:32:00"], "alarm list")

    def quiet_until(what, done, timeout):
        """Polls until done(); no ALERTA! box may come up meanwhile."""
        def probe():
            check(alert_box(p) is None, f"an ALERTA! box came up {what} (the clock shows {clock()!r})")
            return done()
        Deadline.wait(what, probe, timeout)

    # Forward over 07:32: the next tick rings the alarm, late.
    check(alert_box(p) is None, f"an ALERTA! box came up before the alarm's time ({clock()!r})")
    check(clock() < at("07:31:55"), f"too late to step over 07:32 ({clock()!r})")
    log = p.log_lines()
    set_clock("07:34:10")
    box = Deadline.wait("the ALERTA! box after the clock stepped over 07:32", lambda: alert_box(p))
    rang_by = clock()
    check(at("07:34:10") <= rang_by < at("07:35:00"), f"the clock shows {rang_by!r} after the step to 07:34:10")
    check_equal(box.name, APP_TITLE, "caption of the alarm box")
    check("ALERTA!" in box.labels(), f"alarm box says {box.labels()!r}")
    print(f"  the ALERTA! box came up with the clock at {rang_by[-8:]}", flush=True)
    p.press_ok(box)
    until = time.monotonic() + 3 * Deadline.scale
    quiet_until("again after the late alarm", lambda: time.monotonic() > until, 10)
    late = p.log_lines()
    check_equal(late[:-1], log, "the activity log before its last line")
    line = re.fullmatch(STAMP + r"> Alarme das 07:32:00 tocou com atraso\.", late[-1])
    check(line and "07:34:10" <= line.group(1) <= rang_by[-8:],
          f"the log's last line {late[-1]!r} is not the alarm's late ring at the step (by {rang_by!r})")
    print(f"  logged: {late[-1]}", flush=True)

    # Back over 07:32: that day's alarm has rung, and rings no more. A second
    # ring would come a second and the tones after 07:32:00; memcheck's pace
    # may hold it up for many more.
    set_clock("07:31:50")
    Deadline.wait("the clock stepped back to 07:31:5x", lambda: clock().startswith(at("07:31:5")))
    end = at("07:32:05") if not j.options.memcheck else at("07:32:40")
    quiet_until(f"again once the clock was stepped back, by {end!r}", lambda: clock() >= end, 60)
    check_equal(p.log_lines(), late, "the activity log after the clock was stepped back")
    check_equal(p.alarm_lines(), ["07:32:00"], "alarm list after the steps")


def check_tones_heard(recording, expected):
    """The sound server played these tones, in this order, each at its pitch
    (within 1 %) and for its length (within 10 ms)."""
    import analysis
    from pulse import RATE
    time.sleep(0.5)  # the last tone has ended, but may still be on its way
    samples, _ = recording.finish()
    heard = [(t.hz, (t.end - t.start) * 1000 / RATE) for t in analysis.tones(samples, RATE)]
    described = ", ".join(f"{hz:.1f} Hz {ms:.0f} ms" if hz else f"? {ms:.0f} ms" for hz, ms in heard)
    check_equal(len(heard), len(expected), f"number of tones heard ({described})")
    for (hz, ms), (heard_hz, heard_ms) in zip(expected, heard):
        check(heard_hz is not None and abs(heard_hz - hz) <= 0.01 * hz and abs(heard_ms - ms) <= 10,
              f"{hz} Hz for {ms} ms was heard as {described}")
    print(f"  tones heard: {described}", flush=True)


def check_words_alone(p, box):
    """The box's buttons show their words and no icon: inside the frame, grey
    and the text's black alone, where a theme's icon would be green or red."""
    buttons = box.find_all(role="push button", showing=True)
    check(len(buttons) == 2, f"OK and Cancel in the box, got {[b.name for b in buttons]!r}")
    for button in buttons:
        x, y, width, height = button.extents()
        rgb = p.s.pixels(x + 3, y + 3, width - 6, height - 6).astype(int)
        colour = int((rgb.max(axis=2) - rgb.min(axis=2)).max())
        check(colour < 48, f"the button {button.name!r} shows an icon (colour spread {colour})")


@journey
def sign_change(j):
    """Datas > Trocar asks for the birth month and day, shows the sign, stores
    it, and the next start shows it again."""
    p = j.new_program()
    p.start()
    p.menu("Vida", "Datas", "Trocar")
    check_words_alone(p, p.box("INFO"))
    p.answer("INFO", "Qual o seu mês de Nascimento? (Ex. 04(Abril))", "04", "08")
    p.answer("INFO", "Qual o seu dia de Nascimento? (Ex. 24)", "24", "24")
    Deadline.wait("the sign in the status bar", lambda: p.status_panels()[1] == "Virgem")
    check_equal(p.read_bytes("version.cfg"),
                FIRST_RUN_CFG.replace(b"Day=15", b"Day=24").replace(b"Month=10", b"Month=8")
                .replace(b"N=0", b"N=6"),
                "version.cfg after Trocar")

    p.quit()
    p.start()
    check_equal(p.status_panels()[:2], ["Seu Signo:", "Virgem"], "sign shown at the next start")
    check_equal(p.log_lines()[1][8:], "> Módulos carregados.", "second start-up line")


@journey
def event_recorded(j):
    """Novo Avento records an event in src as Windows-1252 text, closes and
    gives the main window back; the same title is refused the second time."""
    p = j.new_program()
    main = p.start()
    p.menu("Vida", "Novo Avento [OFF]")
    form = p.window("Novo Evento")
    Deadline.wait("the main window to stop taking input", lambda: not main.has("enabled"))
    check_owned(p, "Novo Evento")
    fields = event_fields(form)
    check_equal([f.text() for f in fields], ["15", "OUT", "2013", "Evento", "23", "59"],
                "fields of a new event after a first start")
    edit_text(p, fields[3], "Reunião de Família")
    p.click(form.find(role="push button", name="Adicionar Evento"))
    p.expect_message("Registrado!")
    Deadline.wait("the event window to close", lambda: not form.has("showing"))
    Deadline.wait("the main window to take input again", lambda: main.has("enabled"))

    check_equal(os.listdir(p.path("src")), ["reuniaodefamilia.eve"], "files in src")
    recorded = p.read_bytes("src", "reuniaodefamilia.eve")
    check_equal(recorded,
                b"[Data]\r\nDia=15\r\nM\xeas=OUT\r\nAno=2013\r\nHoraH=23\r\nHoraM=59\r\n"
                b"[BASE]\r\nTitulo=Reuni\xe3o de Fam\xedlia\r\n",
                "event file")

    # Opened again, the window still holds the title; adding it again is refused.
    p.menu("Vida", "Novo Avento [OFF]")
    form = p.window("Novo Evento")
    check_equal(event_fields(form)[3].text(), "Reunião de Família", "title kept between openings")
    p.click(form.find(role="push button", name="Adicionar Evento"))
    p.expect_message("O evento já está registrado.")
    check(form.has("showing"), "the event window closed after a refused add")
    check_equal(os.listdir(p.path("src")), ["reuniaodefamilia.eve"], "files in src after the refused add")
    check_equal(p.read_bytes("src", "reuniaodefamilia.eve"), recorded, "event file after the refused add")

    # Its close box gives the main window back.
    # The event window itself still closes on the window manager's request.
    j.s.close_request("Novo Evento")
    Deadline.wait("the event window to close", lambda: not form.has("showing"))
    Deadline.wait("the main window to take input again", lambda: main.has("enabled"))
