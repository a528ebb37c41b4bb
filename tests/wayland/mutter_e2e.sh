#!/usr/bin/env bash
# Journey: the lock under mutter 43 (GNOME's compositor).
# mutter runs headless, with XWayland, as a user of its own with a private
# session bus: Bloquear first says what the compositor's shortcuts can still
# do, a window another program opens while the lock is up is reported (what it
# got), and the password typed through mutter's own keyboard (its
# RemoteDesktop service) opens the lock.
#   mutter_e2e.sh PROGRAM     exit 0 passed, 1 failed, 77 skipped
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/session.sh"

# ---- inside the session, as its user -------------------------------------
if [ "${1:-}" = --inside ]; then
  work=$2
  # mutter, the program and the other window go with the session.
  trap 'kill $(jobs -p) 2>/dev/null' EXIT
  gnome_compositor "$work/mutter.log" mutter
  keys() { mutter_keys "$@"; }

  start_program
  offers env
  sleep 1
  mutter_bloquear
  echo "ok: Bloquear tells what the compositor's shortcuts can still do"
  sleep 0.7
  keys Return
  wait_for "the lock" 10 has ScreenBloqu
  echo "ok: the lock is up"

  # A window another program opens while locked.
  # Read a key at a time, so that what it got shows without an Enter.
  foot -e sh -c "stty -icanon -echo; exec cat >'$work/typed.txt'" >"$work/foot.log" 2>&1 &
  other=$!
  sleep 2
  keys =segredo
  sleep 0.5
  echo "info: what the other program's window got while the lock was up: '$(cat "$work/typed.txt" 2>/dev/null)'"
  has ScreenBloqu || fail "the lock went away while another window was open"
  kill "$other" 2>/dev/null
  sleep 1

  keys BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace =580vqm sleep0.2 Return
  wait_for "the lock to open with the password" 10 gone ScreenBloqu
  echo "ok: the password typed on the keyboard opens the lock"
  exit 0
fi

# ---- outside: a user, a folder and a session bus for it ------------------
program=$(readlink -f "$1")
needs mutter Xwayland xdotool foot dbus-run-session runuser
/usr/bin/python3 -c 'from gi.repository import Gio' 2>/dev/null || skip "python3-gi is not installed"
session_folder mutter "$program"
inside=(env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run" dbus-run-session -- bash "$script" --inside "$work")
as_user timeout 100 "${inside[@]}"
