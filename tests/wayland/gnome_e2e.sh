#!/usr/bin/env bash
# Journey: the lock under GNOME Shell 43 (Debian 12's own desktop).
# The shell runs headless, with XWayland, as a user of its own with a private
# session bus and a private system bus (so it reaches no logind). Keys go
# through the shell's own keyboard (mutter's RemoteDesktop service), pictures
# come from the shell itself. Bloquear first says what the shell's shortcuts
# can still do; the lock is drawn over the output, the top bar and a terminal;
# Alt+Tab gives the keyboard to the terminal and the lock says so, and clears
# what was typed; Alt+Tab brings it back; the Overview is drawn over the lock
# and Escape puts it back; the password typed on the keyboard opens the lock.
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
  gnome_compositor "$work/shell.log" gnome-shell
  keys() { mutter_keys "$@"; }
  shot() { /usr/bin/python3 "$here/shell_shot.py" "$work/screen.png" && echo "$work/screen.png"; }
  failure_picture=/tmp/orvane-gnome-failure.png
  covered() { local picture; picture=$(shot) && lock_covers "$picture" 0; }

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
  sleep 1
  mutter_bloquear
  echo "ok: Bloquear tells what the shell's shortcuts can still do"
  sleep 0.7
  keys Return
  wait_for "the lock" 10 has ScreenBloqu
  wait_for "the lock drawn over the output, the top bar and the terminal" 10 covered
  cp "$work/screen.png" /tmp/orvane-gnome-lock.png
  echo "ok: the lock covers the output, the top bar and the terminal (white: $(white_share "$work/screen.png" 0))"

  # Half a password, then the shell's window switch: the keyboard goes to
  # the terminal behind the lock, and the lock says so.
  keys =58 sleep0.3 Alt+Tab
  wait_for "the lock saying it lost the keyboard after Alt+Tab" 5 warned
  keys =segredo
  # and keeps saying it while the keyboard is away, whatever the lock asks
  # of X at its ticks meanwhile.
  for _ in 1 2 3 4 5; do
    sleep 0.3
    warned || fail "the warning went while the keyboard was still the terminal's"
  done
  echo "ok: after Alt+Tab the lock says another program has the keyboard, for as long as it has it"
  echo "info: what the terminal behind the lock got after Alt+Tab: '$(cat "$work/typed.txt" 2>/dev/null)'"
  # Alt+Tab again brings the keyboard back, and the edit starts empty: the
  # password typed next must open the lock on its own.
  keys Alt+Tab
  wait_for "the warning gone once the keyboard is back" 5 keyboard_here
  echo "ok: Alt+Tab again gives the keyboard back to the lock"

  # The Overview (Super) is the shell's own and is drawn over everything;
  # X is not told of it. Escape closes it and the lock is there again.
  keys Super
  sleep 1.5
  overview=$(shot) && echo "info: white on the output with the Overview open: $(white_share "$overview" 0)"
  keys Escape
  wait_for "the lock on the output again after the Overview" 10 covered
  echo "ok: the Overview closed, the lock covers the output again"

  keys =580vqm sleep0.2 Return
  wait_for "the lock to open with the password" 10 gone ScreenBloqu
  echo "ok: the password typed on the keyboard opens the lock, with nothing left of what was typed before"
  exit 0
fi

# ---- outside: a user, a folder and the session's buses -------------------
program=$(readlink -f "$1")
needs gnome-shell Xwayland xdotool foot dbus-run-session dbus-daemon runuser convert
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || skip "python3-gi is not installed"
session_folder gnome "$program"
inside=(env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run" dbus-run-session -- bash "$script" --inside "$work")
as_user timeout 120 "${inside[@]}"
