// Asking the compositor to keep its own shortcuts from a surface's keys.
#pragma once

#include "qwayland-keyboard-shortcuts-inhibit-unstable-v1.h"

#include <QObject>
#include <QWaylandClientExtensionTemplate>

#include <memory>

class QWindow;

// The compositor's side of it: offered or not, a global bound once.
class ShortcutsInhibitManager : public QWaylandClientExtensionTemplate<ShortcutsInhibitManager>,
                                public QtWayland::zwp_keyboard_shortcuts_inhibit_manager_v1
{
public:
    ShortcutsInhibitManager();
    ~ShortcutsInhibitManager() override;
};

// One window's request, while it lasts. The compositor turns it active when
// it honours it (GNOME asks the user first), and inactive when the user takes
// the shortcuts back (Super+Escape on GNOME) or the compositor will not.
class ShortcutsInhibitor : public QObject, public QtWayland::zwp_keyboard_shortcuts_inhibitor_v1
{
    Q_OBJECT

public:
    // Null when the window has no surface yet or the manager is not bound.
    static std::unique_ptr<ShortcutsInhibitor> ask(ShortcutsInhibitManager &manager, QWindow *window);
    ~ShortcutsInhibitor() override;
    bool active() const { return m_active; }

signals:
    void changed(bool active);

protected:
    void zwp_keyboard_shortcuts_inhibitor_v1_active() override;
    void zwp_keyboard_shortcuts_inhibitor_v1_inactive() override;

private:
    explicit ShortcutsInhibitor(struct ::zwp_keyboard_shortcuts_inhibitor_v1 *object);
    bool m_active = false;
};
