#!/usr/bin/env bash
# Journey: the lock under mutter 43 (GNOME's compositor).
# mutter runs headless, with XWayland, as a user of its own with a private
# session bus. Bloquear puts the lock up at once, on the lock's own Wayland
# surface, which asks mutter to keep its shortcuts; keys go through mutter's
# own keyboard (its RemoteDesktop service). A window another program opens
# over the lock takes the keys, and the lock says so until Alt+Tab brings
# them back; then each of mutter's shortcuts is pressed followed by one
# letter of the password, and Enter opens the lock: every letter reached
# it, and the terminal behind it got nothing.
#   mutter_e2e.sh PROGRAM     exit 0 passed, 1 failed, 77 skipped
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/session.sh"

# ---- inside the session, as its user -------------------------------------
if [ "${1:-}" = --inside ]; then
  work=$2
  # mutter, the program and the other windows go with the session.
  trap 'kill $(jobs -p) 2>/dev/null' EXIT
  gnome_compositor "$work/mutter.log" mutter
  keys() { mutter_keys "$@"; }
  # What the lock shows, as its window draws it (its surface shows the same).
  shot() { import -window "$(named ScreenBloqu)" "$work/screen.png" 2>/dev/null && echo "$work/screen.png"; }
  failure_picture=/tmp/orvane-mutter-failure.png

  # A terminal open before the lock, reading a key at a time.
  foot -e sh -c "stty -icanon -echo; exec cat >'$work/typed.txt'" >"$work/foot.log" 2>&1 &
  sleep 2
  start_program
  offers env
  sleep 1
  mutter_bloquear
  wait_for "the lock" 10 has ScreenBloqu
  has 'Orvane - por Equipe Orvane' && fail "a word came before the lock, where mutter keeps its shortcuts from it"
  # Past the time a compositor is given to grant the keys, nothing is said.
  sleep 3.5
  wait_for "the lock with the keyboard and mutter's shortcuts kept" 5 keyboard_here
  echo "ok: the lock has the keyboard, with mutter's shortcuts kept from it"

  # A window another program opens over the lock takes the keys: told.
  window_over_lock keyboard_here "$work/typed-new.txt" \
    foot -e sh -c "stty -icanon -echo; touch '$work/typed-new.txt.up'; exec cat >'$work/typed-new.txt'"

  # Each shortcut, then a letter of the password: 580vqm.
  keys Alt+Tab =5 Alt+Escape =8 Super =0 Super+Up =v Alt+F2 =q Ctrl+Alt+Tab =m
  sleep 0.5
  has ScreenBloqu || fail "the lock went away under mutter's shortcuts"
  keyboard_here || fail "the keyboard left the lock under mutter's shortcuts"
  echo "ok: Alt+Tab, Alt+Escape, Super, Super+Up, Alt+F2 and Ctrl+Alt+Tab kept from mutter"
  keys Return
  wait_for "the lock to open with its password, typed a letter after each shortcut" 10 gone ScreenBloqu
  echo "ok: every letter reached the lock, and the password opened it"
  [ -s "$work/typed.txt" ] && fail "the terminal behind the lock got keys: '$(cat "$work/typed.txt")'"
  exit 0
fi

# ---- outside: a user, a folder and a session bus for it ------------------
program=$(readlink -f "$1")
needs mutter Xwayland xdotool foot dbus-run-session runuser import
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || skip "python3-gi is not installed"
session_folder mutter "$program"
inside=(env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run" dbus-run-session -- bash "$script" --inside "$work")
as_user timeout 100 "${inside[@]}"
