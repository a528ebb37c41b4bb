#!/usr/bin/env bash
# Journey: the lock in a sway session (sway 1.7).
# sway runs headless, with XWayland, as a user of its own as a login session
# would, with bindings of its own: Bloquear puts the lock up at once, on the
# lock's own Wayland surface, which asks sway to keep its shortcuts. Each of
# sway's bindings is pressed followed by one letter of the password: the
# bindings act on nothing and every letter reaches the lock, so that Enter
# opens it. A window another program opens while the lock is up stays
# behind it, and the lock keeps the keys; its surface killed, the lock stays
# up and starts it again; a wrong password's box is answered by Return on
# the lock's surface. Keys go through sway's own input
# (wtype's virtual keyboard), pictures come from sway (grim).
#   sway_e2e.sh PROGRAM     exit 0 passed, 1 failed, 77 skipped
set -uo pipefail
program=$(readlink -f "$1")

. "$(dirname "$0")/session.sh"
needs sway wtype foot grim Xwayland xdotool convert runuser
session_folder sway "$program"

# Bindings as a user's sway has them; each leaves a mark when it acts.
cat >"$work/sway.config" <<EOF
bindsym Mod4+Return exec touch $work/acted.terminal
bindsym Mod4+d exec touch $work/acted.launcher
bindsym Mod4+2 workspace number 2
bindsym Mod4+1 workspace number 1
bindsym Mod4+f fullscreen toggle
bindsym Alt+Tab exec touch $work/acted.switch
bindsym Mod4+Shift+q kill
EOF
sway_session
# What sway shows: as a picture (its path printed), and the colour at a point.
shot() { run grim "$work/screen.png" 2>/dev/null && echo "$work/screen.png"; }
failure_picture=/tmp/orvane-sway-failure.png
colour() { run grim -g "$1,$2 1x1" - | convert - -format '%[hex:p{0,0}]' info:; }

start_program
offers run
# The workspace in front (sway names its first after a binding's).
workspace() {
  run swaymsg -r -t get_workspaces |
    python3 -c 'import json, sys; print(" ".join(w["name"] for w in json.load(sys.stdin) if w["focused"]))'
}
workspace=$(workspace)

# Vida, its fifth entry (Super Bloqueio), Bloquear after Alterar Senha.
keys -k Alt_L -s 300 -k Down -s 300 -k Down -k Down -k Down -k Down -s 300 -k Right -s 300 -k Down -s 300 -k Return
wait_for "the box Verificação" 10 has 'Verificação'
# A box takes the keyboard a moment after it is mapped.
sleep 0.7
keys -k Return
wait_for "the lock" 10 has ScreenBloqu
has 'Orvane - por Equipe Orvane' && fail "a word came before the lock, where sway keeps its shortcuts from it"
# White over the whole output, the black panel in the middle.
lock_drawn() { [[ "$(colour 5 5)" == FFFFFF* ]] && [[ "$(colour 490 348)" == 000000* ]]; }
wait_for "the lock drawn over the output" 10 lock_drawn
echo "ok: the lock covers the output"
wait_for "the lock with the keyboard" 10 keyboard_here
echo "ok: the lock has the keyboard, with sway's shortcuts kept from it"

# A window another program opens while locked stays behind the lock; sway
# may hand it the keyboard for a moment, and the lock then says so and
# empties its edit, before the keys are its own again.
# (foot starts its shell once its window is up.)
run foot -e sh -c "touch '$work/other.up'; exec cat >'$work/typed.txt'" >"$work/foot.log" 2>&1 &
wait_for "the other program's window" 15 test -e "$work/other.up"
sleep 1
wait_for "the lock with the keyboard again" 10 keyboard_here
echo "ok: a window another program opened stays behind the lock, which has the keys"

# The lock's surface ending (killed, or crashed) never unlocks: the lock
# stays up as its own window and starts its surface again.
run pkill -KILL -x orvane-lock || fail "no lock surface to end"
sleep 0.3
has ScreenBloqu || fail "the lock went away with its surface"
surface_up() { run pgrep -x orvane-lock >/dev/null; }
wait_for "the lock's surface started again" 10 surface_up
sleep 1
wait_for "the lock's surface back, with the keyboard" 10 keyboard_here
echo "ok: the lock's surface killed, the lock stays up and starts it again"

# A wrong password: its box comes up over the lock, the keys stay on the
# lock's surface (sway hands any other window that stands alone the
# keyboard), nothing is said of them, and Return there answers the box.
keys "x" -k Return
wait_for "the wrong password's box" 10 has 'Orvane - por Equipe Orvane'
sleep 1
warned && { cp "$work/screen.png" "$failure_picture"; fail "the lock said it lost the keyboard to its own box"; }
keys -k Return
wait_for "the box answered by Return on the lock" 10 gone 'Orvane - por Equipe Orvane'
wait_for "the lock with the keyboard after the box" 10 keyboard_here
echo "ok: a wrong password's box takes Return through the lock's surface, nothing said meanwhile"

# Each binding, then a letter of the password: 580vqm.
keys -M alt -k Tab -m alt -s 300 "5"
keys -M logo -k Return -m logo -s 300 "8"
keys -M logo -k d -m logo -s 300 "0"
keys -M logo -k 2 -m logo -s 300 "v"
keys -M logo -k f -m logo -s 300 "q"
keys -M logo -M shift -k q -m shift -m logo -s 300 "m"
sleep 0.5
acted=$(ls "$work"/acted.* 2>/dev/null | sed 's|.*/acted\.||' | tr '\n' ' ')
[ -z "$acted" ] || fail "sway's bindings acted while locked: $acted"
[ "$(workspace)" = "$workspace" ] || fail "the workspace changed while locked (from '$workspace' to '$(workspace)')"
has ScreenBloqu || fail "the lock went away under sway's bindings"
echo "ok: Alt+Tab, Super+Return, Super+d, Super+2, Super+f and Super+Shift+q acted on nothing"

keys -k Return
wait_for "the lock to open with its password, typed a letter after each binding" 10 gone ScreenBloqu
echo "ok: every letter reached the lock, and the password opened it"
[ -s "$work/typed.txt" ] && fail "the other program's window got keys: '$(cat "$work/typed.txt")'"
run swaymsg '[app_id="foot"] kill' >/dev/null
exit 0
