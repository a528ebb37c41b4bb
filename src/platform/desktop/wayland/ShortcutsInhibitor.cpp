// The keyboard-shortcuts-inhibit protocol, reached through Qt's Wayland client.
#include "platform/desktop/wayland/ShortcutsInhibitor.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

// Version 1 of the global is asked for; the manager is bound when the compositor announces it, and
// isActive() turns true then.
ShortcutsInhibitManager::ShortcutsInhibitManager() : QWaylandClientExtensionTemplate<ShortcutsInhibitManager>(1) {}

ShortcutsInhibitManager::~ShortcutsInhibitManager()
{
    // Only a bound manager has a proxy to destroy.
    if (isInitialized())
        destroy();
}

std::unique_ptr<ShortcutsInhibitor> ShortcutsInhibitor::ask(ShortcutsInhibitManager &manager, QWindow *window)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    // Any missing piece gives null: an unbound manager, no native interface, no window, or a
    // window whose surface is not created yet.
    if (!manager.isActive() || !native || !window || !window->handle())
        return nullptr;
    auto *surface = static_cast<wl_surface *>(native->nativeResourceForWindow("surface", window));
    auto *seat = static_cast<wl_seat *>(native->nativeResourceForIntegration("wl_seat"));
    if (!surface || !seat)
        return nullptr;
    // The request names the window's surface on Qt's own seat.
    return std::unique_ptr<ShortcutsInhibitor>(new ShortcutsInhibitor(manager.inhibit_shortcuts(surface, seat)));
}

ShortcutsInhibitor::ShortcutsInhibitor(struct ::zwp_keyboard_shortcuts_inhibitor_v1 *object)
    : QtWayland::zwp_keyboard_shortcuts_inhibitor_v1(object)
{}

// Destroying the request lets the compositor's shortcuts act on the surface again.
ShortcutsInhibitor::~ShortcutsInhibitor() { destroy(); }

void ShortcutsInhibitor::zwp_keyboard_shortcuts_inhibitor_v1_active()
{
    // The flag is set before the signal so slots that call active() read the new state.
    m_active = true;
    emit changed(true);
}

void ShortcutsInhibitor::zwp_keyboard_shortcuts_inhibitor_v1_inactive()
{
    m_active = false;
    emit changed(false);
}
