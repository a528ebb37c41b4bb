#!/usr/bin/env bash
# The screen lock on a real X server with a window manager (Xvfb + openbox):
# "Vida" > "Super Bloqueio" > "Bloquear" through the menu, then the lock must
# cover the screen, stay above another program's window, refuse Alt+F4, take
# the focus back from another window within its 300 ms tick, show its error
# box in front of it, and give the desktop back for the typed password + Enter.
#   lock_e2e.sh <path of the built Orvane>
set -euo pipefail
exe=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)

WITH_WM=1 source "$root/scripts/xsession.sh"
failed=1
finish() {
  if [ "$failed" = 1 ]; then
    import -window root "$work/screen.png" 2>/dev/null || true
    echo "e2e_lock: FAILED; screenshot $work/screen.png, program output $work/orvane.log" >&2
  fi
  kill "${other:-}" "${app:-}" 2>/dev/null || true
  xsession_stop
  [ "$failed" = 1 ] || rm -rf "$work"
}
trap finish EXIT
fail() { echo "e2e_lock: $*" >&2; exit 1; }
step() { echo "-- $*"; }
ms() { echo $(( $(date +%s%N) / 1000000 )); }
# xdotool gives up on a window that goes away while it looks (a menu
# closing), so it is asked again instead of left waiting with --sync.
find_window() { # find_window <search options...>
  local limit=$(( $(ms) + 10000 )) id
  until id=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -1) && [ -n "$id" ]; do
    [ "$(ms)" -lt "$limit" ] || return 1
    sleep 0.05
  done
  echo "$id"
}
shown() { [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; }
hex() { printf '0x%x' "$1"; }
# Bottom-to-top order of the managed windows.
stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'; }
above() { # above <upper> <lower>
  local order; order=" $(stacking) "
  local rest=${order#* "$(hex "$2")" }
  [ "$rest" != "$order" ] && [[ " $rest " == *" $(hex "$1") "* ]]
}
wait_until() { # wait_until <ms> <command...>
  local limit=$(( $(ms) + $1 )); shift
  until "$@"; do [ "$(ms)" -lt "$limit" ] || return 1; sleep 0.02; done
}
windows_of_app() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l; }
open_vida_menu() { # clicks "Vida" and waits for its popup
  local before; before=$(windows_of_app)
  xdotool windowactivate --sync "$main"
  xdotool mousemove --window "$main" 20 10 click 1
  wait_until 3000 bash -c "[ \$(xdotool search --onlyvisible --pid $app 2>/dev/null | wc -l) -gt $before ]"
}

# A fresh program folder: the first run writes the factory password.
cp "$exe" "$work/Orvane"
LC_ALL=pt_BR.UTF-8 "$work/Orvane" >"$work/orvane.log" 2>&1 &
app=$!
main=$(find_window --name "Orvane Utilies") || fail "the main window did not show"
sleep 0.3

step "lock through the menu"
open_vida_menu || fail "the menu did not open"
xdotool key Down Down Down Down Down Right Down Return # "Super Bloqueio" > "Bloquear"
ask=$(find_window --name "Verificação") || fail "no \"Verificação\" box"
wait_until 3000 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $ask ]" || fail "the box did not take the focus"
xdotool key Return # its default is the password
lock=$(find_window --name "ScreenBloqu") || fail "the lock did not show"

step "covers the screen and is kept above"
read -r sw sh < <(xdotool getdisplaygeometry)
wait_until 2000 bash -c "xwininfo -id $lock | grep -q 'Width: $sw' && xwininfo -id $lock | grep -q 'Height: $sh'" ||
  fail "lock is not ${sw}x${sh}: $(xwininfo -id "$lock" | grep -E 'Absolute|Width|Height' | tr -s ' \n' ' ')"
xwininfo -id "$lock" | grep -q 'Absolute upper-left X:  0' && xwininfo -id "$lock" | grep -q 'Absolute upper-left Y:  0' ||
  fail "lock is not at the screen's corner"
xprop -id "$lock" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "lock is not kept above: $(xprop -id "$lock" _NET_WM_STATE)"
wait_until 2000 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $lock ]" || fail "lock is not the active window"

step "stays above another program's window and takes the focus back"
xmessage -geometry 300x100+40+40 "outra janela" >/dev/null 2>&1 &
other=$!
otherwin=$(find_window --class Xmessage) || fail "xmessage did not show"
xdotool windowactivate --sync "$otherwin"
t0=$(ms)
above "$lock" "$otherwin" || fail "another window rose above the lock: $(stacking)"
wait_until 2000 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $lock ]" || fail "the lock did not take the focus back"
back=$(( $(ms) - t0 ))
echo "focus back after $back ms"
[ "$back" -le 500 ] || fail "focus came back after $back ms (tick 300 ms)"
above "$lock" "$otherwin" || fail "the lock is not above the other window: $(stacking)"

step "Alt+F4 is refused"
xdotool key alt+F4
sleep 0.5
shown ScreenBloqu || fail "Alt+F4 closed the lock"

step "a wrong password shows its box in front of the lock"
xdotool type --delay 15 "580vqM"
xdotool key Return
box=$(find_window --name "Orvane - por") || fail "no box after a wrong password"
sleep 0.7 # two refocus ticks
[ "$(xdotool getactivewindow)" = "$box" ] || fail "the box lost the focus to $(xdotool getactivewindow)"
above "$box" "$lock" || fail "the box is under the lock: $(stacking)"
xdotool key Return
wait_until 2000 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $lock ]" || fail "the lock did not take the focus back after the box"
shown ScreenBloqu || fail "the lock went away after a wrong password"

step "Shift+Enter does not submit; Enter unlocks"
xdotool type --delay 15 "580vqm"
xdotool key shift+Return
sleep 0.5
shown ScreenBloqu || fail "Shift+Enter submitted"
xdotool key Return
wait_until 2000 bash -c "[ -z \"\$(xdotool search --onlyvisible --name ScreenBloqu 2>/dev/null)\" ]" || fail "the right password did not unlock"

step "the main window is usable again and ends the program"
open_vida_menu || fail "the main window's menu did not open"
xdotool key Escape Escape
sleep 0.2
xdotool key alt+F4
wait_until 5000 bash -c "! kill -0 $app 2>/dev/null" || fail "the program did not end with its main window"
wait "$app" || fail "the program ended with status $?"
app=

failed=0
echo "e2e_lock: passed"
