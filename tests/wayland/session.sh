# What the Wayland session journeys share, sourced by them: how they end, the
# user the session runs as, and the folder it runs in.

skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

# needs TOOL...: skips unless every tool is installed.
needs() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
}

# session_folder NAME PROGRAM: sets `user` to the one the session runs as (a
# compositor refuses to run as root, so as root a user of its own, made by
# whichever journey comes first) and `work` to a fresh folder of that user's
# with a private runtime folder (run/), a copy of the program and its
# modules (app/) and of these scripts (journey/, with `script` the copy of
# the journey itself), removed when the journey ends; and goes there. The
# user may not read the checkout (root's home, say).
session_folder() {
  user=$(id -un)
  if [ "$(id -u)" -eq 0 ]; then
    user=orvane-wayland
    id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user" 2>/dev/null
    id "$user" >/dev/null 2>&1 || skip "cannot make a user for the session"
  fi
  # XWayland puts its socket there; it must be there for every user.
  if [ "$(id -u)" -eq 0 ] && [ ! -d /tmp/.X11-unix ]; then mkdir -m 1777 /tmp/.X11-unix; fi
  work=$(mktemp -d "/tmp/orvane-$1.XXXXXX")
  trap 'pkill -u "$user" -f "$work" 2>/dev/null; rm -rf "$work"' EXIT
  mkdir -m 700 "$work/run"
  mkdir "$work/app"
  cp "$2" "$work/app/Orvane"
  [ -d "$(dirname "$2")/modules" ] && cp -r "$(dirname "$2")/modules" "$work/app/"
  cp -r "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" "$work/journey"
  script="$work/journey/$(basename "$0")"
  chown -R "$user" "$work"
  chmod 755 "$work"
  cd "$work" || fail "cannot enter $work"
}

# as_user COMMAND...: runs it as the session's user.
as_user() {
  if [ "$(id -un)" = "$user" ]; then "$@"; else runuser -u "$user" -- "$@"; fi
}

# offers RUNNER...: says which of the protocols that would let a program keep
# the keys or the screen the compositor offers a program, as weston-info sees
# them when started through RUNNER in the session.
offers() {
  local found
  found=$("$@" weston-info 2>/dev/null | grep -o -E "interface: '[a-z_0-9]+'" | cut -d"'" -f2 |
    grep -E 'keyboard_grab|shortcuts_inhibit|xdg_activation|layer_shell|session_lock|virtual_keyboard' | sort -u |
    tr '\n' ' ')
  echo "info: protocols offered to a program: ${found:-none of those asked about}"
}

# For a journey run inside the session, where DISPLAY is XWayland's:
# window_shown TITLE prints the first shown X window titled TITLE (a pattern),
# wait_window WHAT SECONDS TITLE waits for one, and start_program starts the
# program from the session's folder and waits for its main window.
window_shown() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
wait_window() {
  for _ in $(seq $(($2 * 10))); do [ -n "$(window_shown "$3")" ] && return 0; sleep 0.1; done
  fail "$1"
}
start_program() {
  (cd "$work/app" && exec ./Orvane) >"$work/app.log" 2>&1 &
  wait_window "the main window through XWayland" 15 'Orvane Utilies \[1.0.0\]'
  echo "ok: the main window came up through XWayland"
}

# For a journey inside a session of GNOME's compositor (mutter alone, or
# gnome-shell over it): gnome_compositor LOG COMMAND starts COMMAND headless
# on a 1366x768 output, waits for its XWayland and points DISPLAY,
# WAYLAND_DISPLAY and XAUTHORITY there (a trap of the journey's ends it);
# mutter_keys KEY... sends keys through the compositor's own keyboard.
gnome_compositor() {
  "$2" --wayland --headless --virtual-monitor 1366x768 --wayland-display=wayland-orvane >"$1" 2>&1 &
  local display=
  for _ in $(seq 150); do
    display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$1")
    [ -n "$display" ] && break
    sleep 0.1
  done
  [ -n "$display" ] || { tail -n 20 "$1"; exit 77; }
  export DISPLAY=$display WAYLAND_DISPLAY=wayland-orvane LANG=pt_BR.UTF-8
  XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)
  export XAUTHORITY
}
# mutter_bloquear: Vida, its fifth entry (Super Bloqueio), Bloquear after
# Alterar Senha, the password box answered; then the word before the lock.
mutter_bloquear() {
  mutter_keys Alt sleep0.4 Down sleep0.3 Down Down Down Down sleep0.3 Right sleep0.3 Down sleep0.3 Return
  wait_window "the box Verificação" 10 'Verificação'
  sleep 0.7
  mutter_keys Return
  wait_window "a word on what the lock cannot stop here, before it goes up" 10 'Orvane - por Equipe Orvane'
  [ -n "$(window_shown ScreenBloqu)" ] && fail "the lock went up before the user was told"
}
mutter_keys() { /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/mutter_keys.py" "$@" || fail "the compositor took no keys"; }

# What a picture of a 1366x768 output shows of the lock, whose panel sits in
# the middle: lock_covers PICTURE TOP: white over the whole output below its
# top TOP rows (a panel the compositor keeps above), and the lock's black
# panel; lock_warns PICTURE: the red line under that panel, where the lock
# says it has lost the keyboard; white_share PICTURE TOP: how much of it is
# white below TOP.
white_share() { convert "$1" -crop "1366x$((768 - $2))+0+$2" +repage -fill black +opaque white -format '%[fx:mean]' info:; }
lock_covers() {
  [[ "$(convert "$1" -format '%[hex:p{490,420}]' info:)" == 000000* ]] &&
    [ "$(white_share "$1" "$2" | awk '{ print ($1 > 0.95) }')" = 1 ]
}
lock_warns() { [ "$(convert "$1" -crop 1366x24+0+442 +repage -format '%[fx:minima.g<0.4]' info:)" = 1 ]; }
# The same, of a picture the journey's own `shot` takes now: warned (the red
# line is there) and keyboard_here (a picture taken, without the line).
warned() {
  local picture
  picture=$(shot) && lock_warns "$picture"
}
keyboard_here() {
  local picture
  picture=$(shot) && ! lock_warns "$picture"
}
