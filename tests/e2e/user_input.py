"""The user's hands and the accessibility tree: the pointer and the keys sent
through the X server (xdotool), and Node, one accessible object read back
and acted on through the accessibility bus."""


class UserInput:
    """Part of Session: the pointer and the keyboard on its display, and a
    connection of its own to the accessibility bus. Runs its commands with
    the session's `run` and reads the pointer through its `_x()`."""

    def click_at(self, x, y):
        # xdotool's --sync waits up to 15 s for a move that never comes when
        # the pointer is already there (a second click on the same spot).
        pointer = self._x().screen().root.query_pointer()
        move = [] if (pointer.root_x, pointer.root_y) == (x, y) else ["mousemove", "--sync", str(x), str(y)]
        self.run(["xdotool", *move, "click", "1"], check_rc=True)

    def type_text(self, text):
        self.run(["xdotool", "type", "--delay", "30", "--", text], check_rc=True)

    def key(self, *keys):
        self.run(["xdotool", "key", "--delay", "30", *keys], check_rc=True)

    def accessibility_bus(self):
        """A connection of our own to the bus the programs' accessible
        objects are on."""
        if getattr(self, "_a11y_bus", None) is None:
            from gi.repository import Gio
            session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
            address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, None,
                                        Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
            flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
            self._a11y_bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        return self._a11y_bus


class Node:
    """Read-only helpers over one accessible object."""

    def __init__(self, session, acc):
        self.s = session
        self.acc = acc

    @property
    def name(self):
        return self.acc.name

    @property
    def role(self):
        return self.acc.getRoleName()

    def has(self, state):
        return self.acc.getState().contains(getattr(self.s.atspi, "STATE_" + state.upper()))

    def children(self):
        # A child that went away while the list was read comes back as None.
        kids = (self.acc.getChildAtIndex(i) for i in range(self.acc.childCount))
        return [Node(self.s, acc) for acc in kids if acc is not None]

    def text(self):
        try:
            return self.acc.queryText().getText(0, -1)
        except NotImplementedError:
            return self.name

    def extents(self):
        e = self.acc.queryComponent().getExtents(self.s.atspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def act(self, index=0):
        """Does the object's action `index` as any program on the
        accessibility bus may, without waiting for the answer: an action
        that opens a modal box answers only once the box has gone."""
        from gi.repository import Gio, GLib
        message = Gio.DBusMessage.new_method_call(self.acc.app.bus_name, self.acc.path, "org.a11y.atspi.Action",
                                                  "DoAction")
        message.set_body(GLib.Variant("(i)", (index,)))
        message.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
        bus = self.s.accessibility_bus()
        bus.send_message(message, Gio.DBusSendMessageFlags.NONE)
        bus.flush_sync(None)

    def find_all(self, role=None, name=None, showing=None):
        """Descendants by role and name; hidden subtrees are skipped when only
        showing ones are asked for."""
        found = []

        def visit(node):
            for child in node.children():
                if showing and not child.has("showing"):
                    continue
                if (role is None or child.role == role) and (name is None or child.name == name):
                    found.append(child)
                visit(child)

        visit(self)
        return found

    def find(self, role=None, name=None, showing=True):
        matches = self.find_all(role, name, showing)
        return matches[0] if matches else None

    def labels(self):
        return [n.name for n in self.find_all(role="label", showing=True)]
