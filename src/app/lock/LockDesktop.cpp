// What the lock says, desktop by desktop.
#include "app/lock/LockDesktop.h"

#include "platform/WindowSystem.h"

LockAdvice lockAdvice(const platform::Desktop &desktop)
{
    if (!desktop.wayland)
        return {};
    // KWin's Wayland session takes the keyboard from XWayland right after
    // the lock appears and never gives it back: the password could not be
    // typed into the lock.
    if (desktop.windowManager.contains(QLatin1String("KWin"), Qt::CaseInsensitive)) {
        return {LockAdvice::Cover::Refused,
                QStringLiteral("O Super Bloqueio não funciona na sessão Wayland do KDE Plasma: o teclado sai do "
                               "bloqueio logo que ele aparece, e a senha não chegaria até ele. Use o bloqueio de "
                               "tela do próprio Plasma (Meta+L) ou entre na sessão X11 (Plasma X11).")};
    }
    // weston shows no window placed as the lock places itself.
    if (desktop.windowManager.contains(QLatin1String("Weston"), Qt::CaseInsensitive)) {
        return {LockAdvice::Cover::Refused,
                QStringLiteral("O Super Bloqueio não pode ser mostrado no weston: a tela não ficaria coberta. "
                               "Use uma sessão X11 para bloquear com o Orvane.")};
    }
    return {LockAdvice::Cover::Told,
            QStringLiteral("Atenção: nesta sessão Wayland, os atalhos do próprio ambiente (Alt+Tab, a tecla "
                           "Super, a troca de área de trabalho) continuam valendo e podem trazer outras janelas "
                           "para cima do bloqueio. Se o teclado sair do bloqueio, ele avisa na tela e apaga o que "
                           "já foi digitado da senha; clique no bloqueio para continuar.")};
}
