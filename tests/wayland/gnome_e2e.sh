#!/usr/bin/env bash
# Journey: the lock under GNOME Shell 43 (Debian 12's own desktop).
# The shell runs headless, with XWayland, as a user of its own with a private
# session bus and a private system bus (so it reaches no logind). Keys go
# through the shell's own keyboard (mutter's RemoteDesktop service), pictures
# come from the shell itself. The lock goes up on its own Wayland surface,
# which asks the shell to keep its shortcuts:
#   - the first time, Bloquear says the shell will ask, the shell asks over
#     the lock once (though the lock covers two outputs, a window on each),
#     and Enter allows it; clicks on the lock leave it the keys; then
#     each of the shell's shortcuts is pressed followed by one letter of the
#     password, and Enter opens the lock: every letter reached it, the
#     terminal behind got nothing;
#   - the next time the shell does not ask again; Super+Escape takes the
#     shortcuts back, the lock says so, and holds them again at once;
#   - with the answer "no" stored, the lock says the shortcuts still act,
#     and the password still opens it;
#   - a window another program opens over the lock takes the keys: told.
#   gnome_e2e.sh PROGRAM     exit 0 passed, 1 failed, 77 skipped
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/session.sh"

# ---- inside the session, as its user -------------------------------------
if [ "${1:-}" = --inside ]; then
  work=$2
  system_bus="unix:path=$XDG_RUNTIME_DIR/system_bus"
  dbus-daemon --session --address="$system_bus" --fork --print-pid >"$work/system_bus.pid" || exit 77
  export DBUS_SYSTEM_BUS_ADDRESS=$system_bus
  # The shell, the program and the terminal go with the session.
  trap 'kill $(jobs -p) "$(cat "$work/system_bus.pid")" 2>/dev/null' EXIT
  gnome_compositor "$work/shell.log" gnome-shell 1024x768
  keys() { mutter_keys "$@"; }
  # A picture the shell did not take leaves no older one to be read instead.
  shot() { rm -f "$work/screen.png" && /usr/bin/python3 "$here/shell_shot.py" "$work/screen.png" && echo "$work/screen.png"; }
  failure_picture=/tmp/orvane-gnome-failure.png
  covered() { local picture; picture=$(shot) && lock_covers "$picture" 0; }
  held() { covered && ! lock_warns "$work/screen.png"; }
  bloquear() {
    mutter_bloquear
    wait_for "the word on the shell's question" 10 has 'Orvane - por Equipe Orvane'
    has ScreenBloqu && fail "the lock went up before the user was told"
    sleep 0.7
    keys Return
    wait_for "the lock" 10 has ScreenBloqu
  }
  # The user's answer to the shell's question, stored as the shell stores it.
  answer() {
    gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
      --object-path /org/freedesktop/impl/portal/PermissionStore \
      --method org.freedesktop.impl.portal.PermissionStore.SetPermission \
      gnome true shortcuts-inhibitor Orvane.desktop "['$1']" >/dev/null || fail "the answer could not be stored"
  }
  password() {
    keys =580vqm sleep0.2 Return
    wait_for "the lock to open with the password" 10 gone ScreenBloqu
  }

  # The shell starts in its Overview, as after a login: Escape leaves it.
  sleep 3
  keys Escape
  sleep 1
  # A native Wayland window open before the lock, reading a key at a time,
  # so that what it got shows without an Enter.
  foot -e sh -c "stty -icanon -echo; exec cat >'$work/typed.txt'" >"$work/foot.log" 2>&1 &
  sleep 2
  start_program
  offers env
  # The program gives the shell its desktop entry as it starts, which the
  # shell reads some seconds later: a lock sooner is asked about each time.
  sleep 8

  # The first lock: the shell asks, over the lock, and Enter allows.
  bloquear
  echo "ok: Bloquear says the shell will ask, and what to answer"
  asked() { local picture; picture=$(shot) && ! lock_covers "$picture" 0; }
  wait_for "the shell asking over the lock" 10 asked
  cp "$work/screen.png" /tmp/orvane-gnome-asked.png
  keys Return
  wait_for "the lock with the keyboard, the shell's shortcuts kept" 10 held
  cp "$work/screen.png" /tmp/orvane-gnome-lock.png
  second=$(convert "$work/screen.png" -crop 1024x768+1366+0 +repage -fill black +opaque white -format '%[fx:mean]' info:)
  [ "$(awk -v s="$second" 'BEGIN { print (s > 0.95) }')" = 1 ] || fail "the second output is not covered (white: $second)"
  echo "ok: the shell asked once, and the lock holds the keyboard (white: $(white_share "$work/screen.png" 0), on the second output $second)"
  # Clicks on the lock's edit, on the second output and beside the panel
  # leave the keys with the lock (the pointer first to the top left corner).
  keys move-3000,-3000 move683,395 click move1000,0 click move-1400,200 click
  sleep 0.5
  held || { cp "$work/screen.png" "$failure_picture"; fail "a click on the lock took the keys from it"; }
  echo "ok: clicks on the lock leave it the keys"
  # Each shortcut, then a letter of the password: 580vqm.
  keys Alt+Tab =5 Alt+Escape =8 Super =0 Alt+F2 =v Super+a =q Super+v =m
  sleep 1
  held || { cp "$work/screen.png" "$failure_picture"; fail "the shell's shortcuts drew over the lock or took the keyboard"; }
  echo "ok: Alt+Tab, Alt+Escape, Super, Alt+F2, Super+a and Super+v kept from the shell"
  keys Return
  wait_for "the lock to open with its password, typed a letter after each shortcut" 10 gone ScreenBloqu
  echo "ok: every letter reached the lock, and the password opened it"
  [ -s "$work/typed.txt" ] && fail "the terminal behind the lock got keys: '$(cat "$work/typed.txt")'"

  # The next lock: the answer was kept, nothing is asked.
  sleep 1
  bloquear
  wait_for "the lock holding the keyboard without a question" 5 held
  echo "ok: the next lock is not asked about again"
  # Super+Escape gives the shortcuts back: told, and asked for again at once.
  keys Super+Escape
  # The lock asks again at once, and the shell grants it again within half
  # a second: the lock's own window, which its surface shows, is looked at
  # as often as it can be.
  said_so=0
  for _ in $(seq 40); do
    lock_window_warns && { said_so=1; break; }
  done
  [ "$said_so" = 1 ] || fail "the lock did not say the shortcuts act again after Super+Escape"
  wait_for "the shortcuts kept again" 10 held
  echo "ok: after Super+Escape the lock says so, and keeps the shortcuts again"
  password
  echo "ok: the password opened it"

  # The answer "no", stored: the lock says the shortcuts act, and the
  # password still opens it.
  answer DENIED
  sleep 1
  bloquear
  wait_for "the lock saying the shortcuts still act" 8 warned
  echo "ok: with the answer no, the lock says the shortcuts still act"
  password
  echo "ok: the password still opens it"

  # A window another program opens over the lock (the answer "yes" again).
  answer GRANTED
  sleep 1
  bloquear
  wait_for "the lock holding the keyboard" 5 held
  # A window another program opens over the lock takes the keys: told.
  window_over_lock keyboard_here "$work/typed-new.txt" \
    foot -e sh -c "stty -icanon -echo; touch '$work/typed-new.txt.up'; exec cat >'$work/typed-new.txt'"
  password
  echo "ok: the password opened it"
  exit 0
fi

# ---- outside: a user, a folder and the session's buses -------------------
program=$(readlink -f "$1")
needs gnome-shell Xwayland xdotool foot dbus-run-session dbus-daemon runuser convert import gdbus
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || skip "python3-gi is not installed"
session_folder gnome "$program"
inside=(env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run" dbus-run-session -- bash "$script" --inside "$work")
as_user timeout 140 "${inside[@]}"
