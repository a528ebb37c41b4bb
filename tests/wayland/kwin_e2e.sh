#!/usr/bin/env bash
# Journey: the lock under KDE Plasma's compositor (kwin_wayland 5.27).
# kwin runs on a virtual output, with XWayland, as a user of its own with a
# private session bus: there the keyboard leaves the lock for good right after
# it goes up, so Bloquear says why and the lock stays down. The program's
# menus are driven through XWayland (XTEST), which reaches the program though
# not the compositor: the lock is never up for the compositor's keyboard to
# matter.
#   kwin_e2e.sh PROGRAM     exit 0 passed, 1 failed, 77 skipped
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/session.sh"

# ---- inside the session, started by kwin as its user ---------------------
if [ "${1:-}" = --inside ]; then
  work=$2
  exec >"$work/inside.log" 2>&1
  start_program
  offers env
  sleep 1
  # Vida, its fifth entry (Super Bloqueio), Bloquear after Alterar Senha.
  xdotool key --delay 300 alt Down Down Down Down Down Right Down Return
  wait_for "the box Verificação" 10 has 'Verificação'
  sleep 0.7
  xdotool key Return
  wait_for "a word on why the lock stays down here" 10 has 'Orvane - por Equipe Orvane'
  sleep 0.7
  xdotool key Return
  sleep 2
  [ -n "$(named ScreenBloqu)" ] && fail "the lock went up under KWin's Wayland session"
  has 'Orvane - por Equipe Orvane' && fail "the box stayed after Enter"
  echo "ok: Bloquear says why, and the lock stays down"
  exit 0
fi

# ---- outside: a user, a folder and a session bus for it ------------------
program=$(readlink -f "$1")
needs kwin_wayland Xwayland xdotool dbus-run-session runuser
session_folder kwin "$program"
# The container refuses the binary's file capability: a plain copy runs.
cp /usr/bin/kwin_wayland "$work/kwin_wayland"
chown "$user" "$work/kwin_wayland"
as_user timeout 100 env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run" LANG=pt_BR.UTF-8 \
  dbus-run-session -- "$work/kwin_wayland" --virtual --xwayland --width 1366 --height 768 \
  --socket wayland-orvane --exit-with-session "bash $script --inside $work" >"$work/kwin.log" 2>&1
status=$?
if [ ! -s "$work/inside.log" ]; then
  tail -n 20 "$work/kwin.log"
  skip "kwin_wayland cannot start here"
fi
cat "$work/inside.log"
grep -q '^FAIL' "$work/inside.log" && exit 1
grep -q '^ok: Bloquear says why' "$work/inside.log" || { echo "FAIL: the journey did not end (kwin: $status)"; exit 1; }
exit 0
