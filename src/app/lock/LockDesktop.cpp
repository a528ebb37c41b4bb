// What the lock says, desktop by desktop.
#include "app/lock/LockDesktop.h"

#include "platform/desktop/WindowSystem.h"

namespace {

// The compositors that keep their shortcuts from a surface that asks, by
// the names their X window managers give themselves.
bool keepsShortcutsWhenAsked(const QString &windowManager)
{
    for (const char *name : {"GNOME Shell", "Mutter", "KWin", "wlroots"}) {
        if (windowManager.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

LockAdvice lockAdvice(const platform::Desktop &desktop, bool surfaceAvailable)
{
    if (!desktop.wayland)
        return {};
    if (surfaceAvailable && keepsShortcutsWhenAsked(desktop.windowManager)) {
        // GNOME asks the user, once, whether the program may keep its
        // shortcuts; the answer is kept for the next time.
        if (desktop.windowManager.contains(QLatin1String("GNOME Shell"), Qt::CaseInsensitive)) {
            return {LockAdvice::Cover::Told,
                    QStringLiteral("Para que Alt+Tab, a tecla Super e os outros atalhos do GNOME não passem pelo "
                                   "Super Bloqueio, o GNOME vai perguntar, na primeira vez, se o Orvane pode "
                                   "bloquear os atalhos do teclado: responda \"Permitir\". A resposta fica "
                                   "guardada. Se o bloqueio avisar que outro programa está com o teclado, não "
                                   "digite a senha até o aviso sumir."),
                    true};
        }
        return {LockAdvice::Cover::Holds, {}, true};
    }
    // KWin's Wayland session takes the keyboard from XWayland right after
    // the lock appears and never gives it back: the password could not be
    // typed into the lock.
    if (desktop.windowManager.contains(QLatin1String("KWin"), Qt::CaseInsensitive)) {
        return {LockAdvice::Cover::Refused,
                QStringLiteral("O Super Bloqueio não funciona na sessão Wayland do KDE Plasma: o teclado sai do "
                               "bloqueio logo que ele aparece, e a senha não chegaria até ele. Use o bloqueio de "
                               "tela do próprio Plasma (Meta+L) ou entre na sessão X11 (Plasma X11).")};
    }
    // weston gives the keyboard to no window when the lock goes up, and to
    // the lock once it is clicked; its window switch takes the keyboard
    // elsewhere, and brings it back.
    if (desktop.windowManager.contains(QLatin1String("Weston"), Qt::CaseInsensitive)) {
        return {LockAdvice::Cover::Told,
                QStringLiteral("Atenção: no weston, o teclado só chega ao Super Bloqueio depois de um clique nele: "
                               "clique no bloqueio antes de digitar a senha e confira se cada tecla aparece como * no "
                               "campo. Os atalhos do weston continuam valendo: Super+Tab passa o teclado para outras "
                               "janelas, escondidas atrás do bloqueio. Se o bloqueio avisar que outro programa está "
                               "com o teclado, use Super+Tab até o aviso sumir.")};
    }
    // Elsewhere the compositor's shortcuts still work, and not every
    // compositor tells an X program that the keys went to another window:
    // the user is the one who can see it.
    return {LockAdvice::Cover::Told,
            QStringLiteral("Atenção: nesta sessão Wayland, os atalhos do próprio ambiente (Alt+Tab, a tecla "
                           "Super, a troca de área de trabalho) continuam valendo e podem levar o teclado para "
                           "outras janelas, escondidas atrás do bloqueio. Ao digitar a senha, confira se cada "
                           "tecla aparece como * no campo: se não aparecer, o que foi digitado foi para outra "
                           "janela.")};
}
