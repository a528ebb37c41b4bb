#!/usr/bin/env bash
# Journey: the lock in a sway session (sway 1.7).
# sway runs headless, with XWayland, as a user of its own as a login session
# would: Bloquear first says what the compositor's shortcuts can still do, the
# lock covers the output, a window another program opens while it is up takes
# the keys (sway leaves them to it, and tells an X program nothing), and once
# that window goes the password typed on the keyboard opens the lock. Keys go
# through sway's own input (wtype's virtual keyboard), pictures come from sway
# (grim).
#   sway_e2e.sh PROGRAM     exit 0 passed, 1 failed, 77 skipped
set -uo pipefail
program=$(readlink -f "$1")

. "$(dirname "$0")/session.sh"
needs sway wtype foot grim Xwayland xdotool convert runuser
session_folder sway "$program"

cat >"$work/config" <<EOF
xwayland enable
output HEADLESS-1 resolution 1366x768
exec env > $work/session.env
EOF
chown "$user" "$work/config"

session=(PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run" LANG=pt_BR.UTF-8)
as_user env "${session[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c "$work/config" >"$work/sway.log" 2>&1 &
sway_pid=$!
trap 'kill "$sway_pid" 2>/dev/null; wait "$sway_pid" 2>/dev/null; pkill -u "$user" -f "$work" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  [ -s "$work/session.env" ] && grep -q '^SWAYSOCK=' "$work/session.env" && break
  kill -0 "$sway_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$work/session.env" ] || { tail -n 20 "$work/sway.log"; skip "sway cannot start here"; }
session+=($(grep -E '^(WAYLAND_DISPLAY|DISPLAY|SWAYSOCK)=' "$work/session.env") XDG_SESSION_TYPE=wayland)
run() { as_user env "${session[@]}" "$@"; }
in_session=(run)
# Each wtype is a new virtual keyboard, whose first key XWayland may take
# for the new key map only: a Shift goes first.
keys() { run wtype -k Shift_L -s 150 "$@"; }
# What sway shows: as a picture (its path printed), and the colour at a point.
shot() { run grim "$work/screen.png" 2>/dev/null && echo "$work/screen.png"; }
failure_picture=/tmp/orvane-sway-failure.png
colour() { run grim -g "$1,$2 1x1" - | convert - -format '%[hex:p{0,0}]' info:; }

start_program
offers run

# Vida, its fifth entry (Super Bloqueio), Bloquear after Alterar Senha.
keys -k Alt_L -s 300 -k Down -s 300 -k Down -k Down -k Down -k Down -s 300 -k Right -s 300 -k Down -s 300 -k Return
wait_for "the box Verificação" 10 has 'Verificação'
# A box takes the keyboard a moment after it is mapped.
sleep 0.7
keys -k Return
wait_for "a word on what the lock cannot stop here, before it goes up" 10 has 'Orvane - por Equipe Orvane'
has ScreenBloqu && fail "the lock went up before the user was told"
echo "ok: Bloquear tells what the compositor's shortcuts can still do"
sleep 0.7
keys -k Return
wait_for "the lock" 10 has ScreenBloqu
# White over the whole output, the black panel in the middle.
lock_drawn() { [[ "$(colour 5 5)" == FFFFFF* ]] && [[ "$(colour 490 348)" == 000000* ]]; }
wait_for "the lock drawn over the output" 10 lock_drawn
echo "ok: the lock covers the output"

# A window another program opens while locked: sway gives it the keys.
run foot -e sh -c "cat >'$work/typed.txt'" >"$work/foot.log" 2>&1 &
other_has_keys() { run swaymsg -t get_tree 2>/dev/null | grep -q '"app_id": "foot"'; }
wait_for "the other program's window" 10 other_has_keys
sleep 0.5
keys "segredo" -k Return
sleep 0.5
echo "info: what the other program's window got while the lock was up: '$(cat "$work/typed.txt" 2>/dev/null)'"
has ScreenBloqu || fail "the lock went away while another window had the keys"
run swaymsg '[app_id="foot"] kill' >/dev/null
sleep 1

# The keys are the lock's again: whatever the edit holds goes, then the password.
keys -k BackSpace -k BackSpace -k BackSpace -k BackSpace -k BackSpace -k BackSpace -s 200 "580vqm" -s 200 -k Return
wait_for "the lock to open with the password" 10 gone ScreenBloqu
echo "ok: the password typed on the keyboard opens the lock"
exit 0
