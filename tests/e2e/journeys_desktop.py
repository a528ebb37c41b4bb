"""Journeys across desktops: dark themes, scaled screens, and what a screen
reader finds."""

import os
import shutil
import subprocess
import tempfile

from driver import APP_TITLE, LOCK_TITLE, MAIN_TITLE, Deadline, check, check_equal
from journeys_lock import lock, lock_window, type_password, unlocked
from journeys_shared import JourneySkipped, event_fields, journey


def luminance(rgb):
    """Relative luminance of an sRGB colour, 0 (black) to 1 (white)."""
    def linear(c):
        c = c / 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(float(c)) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def text_contrast(session, rect):
    """How well the text in `rect` stands out: the contrast ratio between
    the rectangle's commonest colour (its background) and the colour that
    differs most from it (the text's ink)."""
    x, y, width, height = rect
    colours = session.pixels(x, y, width, height).reshape(-1, 3)
    values, counts = __import__("numpy").unique(colours, axis=0, return_counts=True)
    background = luminance(values[counts.argmax()])
    ink = max((luminance(v) for v in values), key=lambda l: abs(l - background))
    light, dark = max(background, ink), min(background, ink)
    return (light + 0.05) / (dark + 0.05)


def inside(rect, margin=2):
    x, y, width, height = rect
    return x + margin, y + margin, width - 2 * margin, height - 2 * margin


def check_readable(session, what, rect, least=4.5):
    ratio = text_contrast(session, rect)
    check(ratio >= least, f"{what} at {rect} has a contrast of {ratio:.2f}:1")


def check_every_text_readable(j, p):
    """The status bar, the panels' captions, the alarm panel, the new-event
    window, a menu and an error box: every text dark on its background."""
    main = p.main_window()
    bar = main.find(role="status bar")
    for label in bar.find_all(role="label", showing=True):
        check_readable(j.s, f"the status bar's {label.name!r}", inside(label.extents(), 1))
    for caption in ("Alarmes", "Publicidade"):
        x, y, width, _ = main.find(role="panel", name=caption).extents()
        check_readable(j.s, f"the caption {caption!r}", (x, y, width, 14))

    p.menu("Vida", "Novo Alarme")
    prompt = Deadline.wait("the alarm panel", lambda: main.find(role="label", name="Escolha o horário:"))
    check_readable(j.s, "the alarm panel's prompt", prompt.extents())
    for combo in main.find_all(role="combo box", showing=True):
        check_readable(j.s, f"the alarm panel's {combo.name!r}", inside(combo.extents()))
    p.click(main.find(role="push button", name="Cancelar"))

    p.menu("Vida", "Novo Avento [OFF]")
    form = p.window("Novo Evento")
    for label in ("Data:", "Título:", "Horário:"):
        check_readable(j.s, f"the label {label!r}", form.find(role="label", name=label).extents())
    for field in event_fields(form):
        check_readable(j.s, f"the text {field.text()!r}", inside(field.extents()))
    j.s.close_request("Novo Evento")
    Deadline.wait("the event window to close", lambda: not form.has("showing"))

    owner = p.main_window()
    bar = owner.find(role="menu bar")
    p.click(bar.find(role="menu item", name="Vida"))
    item = Deadline.wait("the menu item 'Sair'", lambda: p._placed_item("Sair"))
    check_readable(j.s, "the menu item 'Sair'", item.extents())
    j.s.key("Escape")

    p.menu("Atualizações", "Procurar")
    box, texts = p.message()
    for label in box.find_all(role="label", showing=True):
        if label.name:
            check_readable(j.s, f"the error box's {label.name!r}", label.extents())
    p.press_ok(box)


def theme_plugin(name):
    folder = subprocess.run(["qtpaths6", "--plugin-dir"], capture_output=True, text=True).stdout.strip()
    if not os.path.exists(os.path.join(folder, "platformthemes", f"lib{name}.so")):
        raise JourneySkipped(f"Qt's {name} platform theme is not installed")


@journey
def dark_gtk_theme(j):
    """Under GNOME's dark theme, which Qt takes from GTK, every text of the
    program stays dark on its own light background."""
    theme_plugin("qgtk3")
    p = j.new_program(extra_env={"QT_QPA_PLATFORMTHEME": "gtk3", "GTK_THEME": "Adwaita:dark"})
    p.start()
    check_every_text_readable(j, p)


@journey
def dark_qt6ct_scheme(j):
    """Under qt6ct's "darker" colour scheme the same."""
    theme_plugin("qt6ct")
    config = tempfile.mkdtemp(prefix="orvane-e2e-config-")
    j.cleanups.append(lambda: shutil.rmtree(config))
    os.mkdir(os.path.join(config, "qt6ct"))
    with open(os.path.join(config, "qt6ct", "qt6ct.conf"), "w") as f:
        f.write("[Appearance]\ncustom_palette=true\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\n"
                "style=Fusion\n")
    p = j.new_program(extra_env={"QT_QPA_PLATFORMTHEME": "qt6ct", "XDG_CONFIG_HOME": config})
    p.start()
    check_every_text_readable(j, p)


def check_in_work_area(s, title, work_area):
    """A window that fits the work area lies wholly in it; a larger one has
    its top-left corner, with its title bar, in it."""
    frame = s.frame_geometry(Deadline.wait(f"the window {title!r} on screen", lambda: s.mapped_windows(title))[0])
    x, y, width, height = frame
    ax, ay, aw, ah = work_area
    check(ax <= x < ax + aw and ay <= y < ay + ah, f"{title!r} at {frame} starts outside the work area {work_area}")
    if width <= aw and height <= ah:
        check(x + width <= ax + aw and y + height <= ay + ah, f"{title!r} at {frame} runs out of the work area {work_area}")
    return frame


@journey
def scaled_screens(j):
    """A laptop screen scaled to 150 % and 200 %, with its panel along the
    bottom: each window opens inside the work area, at the designed size
    scaled."""
    j.s.add_panel(40, bottom=True)
    work_area = j.s.work_area()
    for scale in ("1.5", "2"):
        p = j.new_program(extra_env={"QT_SCALE_FACTOR": scale})
        p.start()
        main = check_in_work_area(j.s, MAIN_TITLE, work_area)
        client = j.s.geometry(j.s.mapped_windows(MAIN_TITLE)[0])
        check_equal(client[2:], (round(779 * float(scale)), round(471 * float(scale))), f"main window's size at {scale}")
        p.menu("Vida", "Novo Avento [OFF]")
        p.window("Novo Evento")
        check_in_work_area(j.s, "Novo Evento", work_area)
        j.s.screenshot(os.path.join(j.options.artifacts, f"scaled-{scale}.png"))
        j.s.close_request("Novo Evento")
        p.menu("Atualizações", "Procurar")
        box, _ = p.message()
        check_in_work_area(j.s, APP_TITLE, work_area)
        p.press_ok(box)
        p.quit()
        print(f"  at {scale}: main window's frame {main} in the work area {work_area}", flush=True)


@journey
def accessible_names(j):
    """A screen reader finds every edit and drop-down box by what it holds,
    the password as a password, and the lists' context menu with its items."""
    p = j.new_program()
    main = p.start()
    p.menu("Vida", "Novo Avento [OFF]")
    form = p.window("Novo Evento")
    named = [(n.role, n.name) for n in form.find_all(showing=True) if n.role in ("text", "combo box") and n.name]
    check_equal(named, [("text", "Dia"), ("combo box", "Mês"), ("combo box", "Ano"), ("text", "Título"),
                        ("text", "Hora"), ("text", "Minuto")], "the new-event window's named fields")
    j.s.close_request("Novo Evento")
    Deadline.wait("the event window to close", lambda: not form.has("showing"))

    p.menu("Vida", "Novo Alarme")
    Deadline.wait("the alarm panel", lambda: main.find(role="label", name="Escolha o horário:"))
    combos = [c.name for c in main.find_all(role="combo box", showing=True)]
    check_equal(combos, ["Horas", "Minutos"], "the alarm panel's drop-down boxes")
    p.click(main.find(role="push button", name="Cancelar"))

    alarms = main.find(role="list")
    x, y, width, height = alarms.extents()
    j.s.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "3"])
    menu = Deadline.wait("the alarms list's menu among the program's windows",
                         lambda: next((w for w in p.app().children() if w.role == "popup menu" and w.has("showing")),
                                      None))
    check_equal([i.name for i in menu.children()], ["Novo", "Remover", "Limpar"], "the alarms list's menu")
    j.s.key("Escape")
    Deadline.wait("the menu to close", lambda: not any(w.role == "popup menu" for w in p.app().children()))

    lock(p)
    lock_window(p)
    password = p.window(LOCK_TITLE).find(role="password text")
    check(password is not None and password.name == "Senha", "the lock's password edit is not a named password field")
    type_password(p, "580vqm")
    unlocked(p)
