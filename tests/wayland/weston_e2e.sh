#!/usr/bin/env bash
# Journey: the lock under weston 10 (with XWayland).
# weston runs as a user of its own, in a window of a private X server (its x11
# back end), so the keys and clicks sent there come to weston as its own
# keyboard and pointer do, and pictures come from weston itself
# (weston-screenshooter). Bloquear first tells what weston leaves open, the
# lock is drawn over the output and over a native Wayland window, a box over
# the lock is drawn too, weston's own window switch is tried, and after a
# click the password typed on the keyboard opens the lock.
#   weston_e2e.sh PROGRAM     exit 0 passed, 1 failed, 77 skipped
set -uo pipefail
program=$(readlink -f "$1")

. "$(dirname "$0")/session.sh"
needs weston weston-screenshooter weston-terminal Xwayland Xvfb xhost xdotool convert runuser
session_folder weston "$program"
mkdir "$work/shots"
chown "$user" "$work/shots"

# The outer X server, weston's screen and input; the session's user may use it.
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/outer" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/outer" ] && break; sleep 0.1; done
[ -s "$work/outer" ] || skip "Xvfb cannot start here"
outer=:$(cat "$work/outer")
DISPLAY=$outer xhost "+si:localuser:$user" >/dev/null

# What the other program's window gets, a key at a time.
cat >"$work/other.sh" <<EOF
#!/bin/sh
stty -icanon -echo
exec cat >'$work/typed.txt'
EOF
chmod 755 "$work/other.sh"

session=(PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run" LANG=pt_BR.UTF-8)
as_user env "${session[@]}" DISPLAY="$outer" weston --backend=x11-backend.so --use-pixman --xwayland --debug \
  --socket=wayland-orvane --width=1366 --height=768 --idle-time=0 --log="$work/weston.log" \
  >"$work/weston.out" 2>&1 &
weston_pid=$!
trap 'kill "$weston_pid" "$xvfb_pid" 2>/dev/null; wait "$weston_pid" "$xvfb_pid" 2>/dev/null;
      pkill -u "$user" -f "$work" 2>/dev/null; rm -rf "$work"' EXIT
display=
for _ in $(seq 100); do
  display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" 2>/dev/null)
  [ -n "$display" ] && [ -S "$work/run/wayland-orvane" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$display" ] || { tail -n 20 "$work/weston.log" "$work/weston.out"; skip "weston cannot start here"; }
session+=(WAYLAND_DISPLAY=wayland-orvane DISPLAY="$display" XDG_SESSION_TYPE=wayland)
run() { as_user env "${session[@]}" "$@"; }
in_session=(run)
# Keys and clicks through weston's own input.
input() { DISPLAY=$outer xdotool "$@"; }
# weston's X11 back end may take the first pointer move it sees as the
# start of a relative one: a move to the far corner and back to the origin
# puts its pointer at the origin, whatever it made of the moves before.
click() {
  input mousemove 1365 767 && sleep 0.15 && input mousemove 0 0 && sleep 0.15 &&
    input mousemove "$1" "$2" && sleep 0.3 && input click 1
}
# What weston shows, as a picture.
shot() {
  rm -f "$work"/shots/*.png
  (cd "$work/shots" && run weston-screenshooter) >/dev/null 2>&1
  ls "$work"/shots/*.png 2>/dev/null | head -n 1
}
failure_picture=/tmp/orvane-weston-failure.png
colour() { convert "$1" -format "%[hex:p{$2,$3}]" info:; }

# A native Wayland window open before the lock, off the main window's place.
run env SHELL="$work/other.sh" weston-terminal >"$work/terminal.log" 2>&1 &
start_program
offers run
sleep 1
before=$(shot)
echo "info: white below weston's panel (its top 32 rows) before the lock: $(white_share "$before" 32)"

# The main window takes weston's keyboard with a click on its client area;
# then Vida, its fifth entry (Super Bloqueio), Bloquear after Alterar Senha.
geometry=$(run xdotool getwindowgeometry --shell "$(shown "$(pattern "$title")")")
eval "$geometry"
click $((X + 400)) $((Y + 300))
sleep 0.5
input key --delay 300 alt Down Down Down Down Down Right Down Return
wait_for "the box Verificação" 10 has 'Verificação'
sleep 0.7
input key Return
wait_for "a word on what the lock cannot stop here, before it goes up" 10 has 'Orvane - por Equipe Orvane'
has ScreenBloqu && fail "the lock went up before the user was told"
echo "ok: Bloquear tells what weston leaves open"
sleep 0.7
input key Return
wait_for "the lock" 10 has ScreenBloqu

# White over the whole output below weston's panel (over the terminal too).
lock_drawn() {
  local picture
  picture=$(shot) && lock_covers "$picture" 32
}
wait_for "the lock drawn over the output and the terminal" 10 lock_drawn
cp "$(shot)" /tmp/orvane-weston-lock.png
echo "ok: the lock covers the output and the terminal (white below the panel: $(white_share /tmp/orvane-weston-lock.png 32))"

# weston gives the keyboard to no window as the lock goes up, and the lock
# says so under its panel until a click on it gives it the keyboard; a wrong
# password then brings up a box, drawn over the lock, that the keyboard
# closes.
wait_for "the lock saying the keyboard is not its own yet" 5 warned
echo "ok: before a click on it, the lock says the keyboard is not its own"
click 683 600
wait_for "the lock taking the keyboard after a click on it" 10 keyboard_here
input type --delay 80 errada
input key Return
wait_for "the box of a wrong password" 10 has 'Orvane - por Equipe Orvane'
box_drawn() {
  local picture
  picture=$(shot) || return 1
  [[ "$(colour "$picture" 450 330)" != FFFFFF* ]]
}
wait_for "the box drawn over the lock" 10 box_drawn
echo "ok: a wrong password brings up a box drawn over the lock"
# Drawn is not yet sure to have the keyboard: the lock's red line, below the
# box, says when the program has none of weston's keyboard focus, as it may
# for a moment while weston's window manager moves the focus on a busy machine.
wait_for "the keyboard back with the program as the box shows" 10 keyboard_here
input key Return
box_up() { has 'Orvane - por Equipe Orvane'; }
for _ in $(seq 100); do box_up || break; sleep 0.1; done
if box_up; then
  echo "info: X focus $(run xdotool getwindowfocus 2>&1), the box $(shown 'Orvane - por Equipe Orvane')," \
    "the lock $(shown ScreenBloqu), the main window $(shown "$(pattern "$title")"); red line: $(warned && echo yes || echo no)"
  wait_for "the box closed by the keyboard" 0 false
fi

# weston's own window switch (Super+Tab) gives the keyboard to the terminal
# behind the lock: what it got is reported, the lock stays and says it has
# lost the keyboard.
input keydown super key Tab keyup super
sleep 0.7
input type --delay 80 segredo
sleep 0.5
echo "info: what the terminal behind the lock got after Super+Tab: '$(cat "$work/typed.txt" 2>/dev/null)'"
has ScreenBloqu || fail "the lock went away after weston's window switch"
wait_for "the lock saying it lost the keyboard" 5 warned
echo "ok: the lock says another program has the keyboard"

# A second Super+Tab gives the keyboard back: whatever the edit holds goes,
# then the password.
input keydown super key Tab keyup super
sleep 0.7
wait_for "the warning gone once the keyboard is back" 5 keyboard_here
input key --delay 80 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
input type --delay 80 580vqm
input key Return
wait_for "the lock to open with the password" 10 gone ScreenBloqu
echo "ok: with the keyboard back, the password typed on it opens the lock"
exit 0
