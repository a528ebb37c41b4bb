#!/usr/bin/env bash
# Journey: the lock under KDE Plasma's compositor (kwin_wayland 5.27).
# kwin runs on a virtual output, with XWayland, as a user of its own with a
# private session bus. The program's menus are driven through XWayland
# (XTEST); the lock then goes up on its own Wayland surface, which asks kwin
# to keep its shortcuts, and keys go through kwin's own input (its
# fake-input interface, which kwin grants the journey's key tool through a
# desktop entry naming it); pictures come from kwin. A window another
# program opens over the lock takes the keys, and the lock says so until
# Alt+Tab brings them back; then each of kwin's shortcuts is pressed
# followed by one letter of the password, and Enter opens the lock.
#   kwin_e2e.sh PROGRAM KWIN_KEYS     exit 0 passed, 1 failed, 77 skipped
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/session.sh"

# ---- inside the session, started by kwin as its user ---------------------
if [ "${1:-}" = --inside ]; then
  work=$2
  exec >"$work/inside.log" 2>&1
  trap 'kill $(jobs -p) 2>/dev/null' EXIT
  keys() { "$work/kwin_keys" "$@" || fail "kwin took no keys"; }
  # A keyboard the whole session long, as a machine's own is.
  "$work/kwin_keys" hold &
  # What kwin shows (a picture it did not take leaves no older one).
  shot() { rm -f "$work/screen.png" && /usr/bin/python3 "$here/kwin_shot.py" "$work/screen.png" && echo "$work/screen.png"; }
  failure_picture=/tmp/orvane-kwin-failure.png
  start_program
  offers env
  sleep 1
  # Vida, its fifth entry (Super Bloqueio), Bloquear after Alterar Senha.
  xdotool key --delay 300 alt Down Down Down Down Down Right Down Return
  wait_for "the box Verificação" 10 has 'Verificação'
  sleep 0.7
  xdotool key Return
  wait_for "the lock" 10 has ScreenBloqu
  has 'Orvane - por Equipe Orvane' && fail "a word came before the lock, where kwin keeps its shortcuts from it"
  # Past the time a compositor is given to grant the keys, nothing is said.
  sleep 3.5
  wait_for "the lock with the keyboard and kwin's shortcuts kept" 5 keyboard_here
  cp "$work/screen.png" /tmp/orvane-kwin-lock.png
  lock_covers "$work/screen.png" 0 || fail "the lock does not cover the output (kept in /tmp/orvane-kwin-lock.png)"
  echo "ok: Bloquear puts the lock up, with the keyboard and kwin's shortcuts kept from it"

  # A window another program opens over the lock takes the keys: told.
  # (foot stops at once on kwin's virtual output: weston's editor instead.)
  window_over_lock keyboard_here "" weston-editor

  # Each shortcut, then a letter of the password: 580vqm.
  keys Alt+Tab =5 Meta =8 Ctrl+F10 =0 Alt+F3 =v Alt+F2 =q Meta+Tab =m
  sleep 0.5
  has ScreenBloqu || fail "the lock went away under kwin's shortcuts"
  keyboard_here || fail "the keyboard left the lock under kwin's shortcuts"
  lock_covers "$work/screen.png" 0 || { cp "$work/screen.png" "$failure_picture"; fail "kwin's shortcuts drew over the lock"; }
  echo "ok: Alt+Tab, Meta, Ctrl+F10, Alt+F3, Alt+F2 and Meta+Tab kept from kwin"
  keys Return
  wait_for "the lock to open with its password, typed a letter after each shortcut" 10 gone ScreenBloqu
  echo "ok: every letter reached the lock, and the password opened it"
  echo "ok: the journey ended"
  exit 0
fi

# ---- outside: a user, a folder and a session bus for it ------------------
program=$(readlink -f "$1")
kwin_keys=$(readlink -f "${2:-/nonexistent}")
needs kwin_wayland Xwayland xdotool weston-editor convert dbus-run-session runuser
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || skip "python3-gi is not installed"
[ -x "$kwin_keys" ] || skip "no key tool for kwin (plasma-wayland-protocols was not there at the build)"
session_folder kwin "$program"
# kwin lets a program use its fake input when a desktop entry names it so.
cp "$kwin_keys" "$work/kwin_keys"
mkdir -p "$work/.local/share/applications"
cat >"$work/.local/share/applications/orvane-kwin-keys.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Orvane journey keys
Exec=$work/kwin_keys
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
EOF
chown -R "$user" "$work/kwin_keys" "$work/.local"
# The container refuses the binary's file capability: a plain copy runs.
cp /usr/bin/kwin_wayland "$work/kwin_wayland"
chown "$user" "$work/kwin_wayland"
as_user timeout 100 env -i KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run" LANG=pt_BR.UTF-8 \
  dbus-run-session -- "$work/kwin_wayland" --virtual --xwayland --width 1366 --height 768 \
  --socket wayland-orvane --exit-with-session "bash $script --inside $work" >"$work/kwin.log" 2>&1
status=$?
if [ ! -s "$work/inside.log" ]; then
  tail -n 20 "$work/kwin.log"
  skip "kwin_wayland cannot start here"
fi
cat "$work/inside.log"
grep -q '^FAIL' "$work/inside.log" && exit 1
grep -q '^ok: the journey ended' "$work/inside.log" || { echo "FAIL: the journey did not end (kwin: $status)"; exit 1; }
exit 0
