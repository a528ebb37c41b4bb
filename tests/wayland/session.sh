# Helpers the session journeys source: sway, weston, mutter, gnome and kwin.
# shellcheck shell=bash
# First helpers.sh, which xwayland_e2e.sh shares too: skip and fail (how a
# journey ends), the main window's `title` and `pattern`, and shown, named,
# has, gone and wait_for (X windows found and waited for by title). Then,
# by what each is for, in this order:
#   the session's tools, user and folder   needs, session_folder, as_user
#   what the compositor offers a program   offers
#   the program started, its main window   start_program
#   GNOME's compositor (mutter alone, or   gnome_compositor, mutter_bloquear,
#   gnome-shell over it)                   mutter_keys
#   pictures of the lock                   white_share, lock_covers, lock_warns
#                                          (of a picture); warned, keyboard_here
#                                          (of one the journey's `shot` takes)
# Each is described where it is defined. A journey sets, where it uses them:
# `in_session` and `failure_picture` (see helpers.sh), and a `shot` of its
# own that takes a picture of the screen now and prints its path.

. "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"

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

# start_program: starts the program from the session's folder (through
# `in_session`, as the windows are looked for) and waits for its main window
# on XWayland.
start_program() {
  "${in_session[@]}" sh -c "cd '$work/app' && exec ./Orvane" >"$work/app.log" 2>&1 &
  wait_for "the main window through XWayland" 15 has "$(pattern "$title")"
  echo "ok: the main window came up through XWayland"
}

# sway_session: starts sway 1.7 headless, with XWayland, on a 1366x768 output
# as the session's user, with the lines the journey put in $work/sway.config
# (bindings, say; none needed); sets `run` and `in_session` for what runs in
# the session, and `keys`, which types through sway's own input (a wtype
# virtual keyboard). A trap ends it all.
sway_session() {
  {
    echo "xwayland enable"
    echo "output HEADLESS-1 resolution 1366x768"
    cat "$work/sway.config" 2>/dev/null
    echo "exec env > $work/session.env"
  } >"$work/config"
  chown "$user" "$work/config"
  session=(PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/run" LANG=pt_BR.UTF-8)
  as_user env "${session[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$work/config" >"$work/sway.log" 2>&1 &
  sway_pid=$!
  trap 'kill "$sway_pid" 2>/dev/null; wait "$sway_pid" 2>/dev/null; pkill -u "$user" -f "$work" 2>/dev/null;
        pkill -u "$user" -f "wtype -s 600000" 2>/dev/null; rm -rf "$work"' EXIT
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
  # A headless sway has no keyboard of its own, and takes the keyboard from
  # every window when the last one goes: one is kept there all along, as a
  # machine's own is.
  run wtype -s 600000 >/dev/null 2>&1 &
}

# For a journey inside a session of GNOME's compositor (mutter alone, or
# gnome-shell over it): gnome_compositor LOG COMMAND [SIZE...] starts COMMAND
# headless on a 1366x768 output (and one more of each SIZE given, to its
# right), waits for its XWayland and points DISPLAY,
# WAYLAND_DISPLAY and XAUTHORITY there (a trap of the journey's ends it);
# mutter_keys KEY... sends keys through the compositor's own keyboard (one
# kept there by gnome_compositor all along).
gnome_compositor() {
  local log=$1 command=$2 size outputs=(--virtual-monitor 1366x768)
  shift 2
  for size in "$@"; do outputs+=(--virtual-monitor "$size"); done
  "$command" --wayland --headless "${outputs[@]}" --wayland-display=wayland-orvane >"$log" 2>&1 &
  local display=
  for _ in $(seq 150); do
    display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$log")
    [ -n "$display" ] && break
    sleep 0.1
  done
  [ -n "$display" ] || { tail -n 20 "$log"; exit 77; }
  export DISPLAY=$display WAYLAND_DISPLAY=wayland-orvane LANG=pt_BR.UTF-8
  XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n 1)
  export XAUTHORITY
  # A keyboard the whole session long, as a machine's own is.
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/mutter_keys.py" hold &
}
# mutter_bloquear: Vida, its fifth entry (Super Bloqueio), Bloquear after
# Alterar Senha, and the password box answered (then comes the word before
# the lock, where there is one, or the lock).
mutter_bloquear() {
  mutter_keys Alt sleep0.4 Down sleep0.3 Down Down Down Down sleep0.3 Right sleep0.3 Down sleep0.3 Return
  wait_for "the box Verificação" 10 has 'Verificação'
  sleep 0.7
  mutter_keys Return
}
mutter_keys() { /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/mutter_keys.py" "$@" || fail "the compositor took no keys"; }

# window_over_lock BACK GOT COMMAND...: starts COMMAND, another program's
# window, while the lock is up, and waits until it is there (COMMAND creates
# the file GOT.up then, and writes to GOT what it is typed; GOT empty: it
# tells neither, and must take the keyboard). A compositor that hands the
# new window the keyboard (GNOME and KWin do, unless they keep the focus
# where the user was just typing) gets a letter typed into it, and the lock
# must say so; one that does not leaves the letter to the lock, which must
# say nothing. Once the window goes, Alt+Tab (through the journey's `keys`)
# brings the keyboard back, until BACK (keyboard_here, or a stricter test of
# the journey's own) holds, and the edit is emptied. What the lock says is
# read from the screen (`warned`). lock_window_warns: the same, read from the
# lock's own X window, which is quicker to look at than a whole screen.
lock_window_warns() {
  import -window "$(named ScreenBloqu)" "$work/lock.png" 2>/dev/null && lock_warns "$work/lock.png"
}
window_over_lock() {
  local back=$1 got=$2 other
  shift 2
  "$@" >"$work/other-window.log" 2>&1 &
  other=$!
  if [ -z "$got" ]; then
    wait_for "the lock saying a new window took the keyboard" 10 warned
  else
    wait_for "the other program's window" 15 test -e "$got.up"
    sleep 1
    keys =x
    sleep 1
    if [ -s "$got" ]; then
      echo "info: the other window got '$(od -An -c "$got" | tr -s ' ')'"
      wait_for "the lock saying a new window took the keyboard" 5 warned
    else
      warned && fail "the lock said the keyboard was another's, and the letter reached the lock"
      echo "info: the compositor kept the keyboard with the lock as the other window came"
    fi
  fi
  echo "ok: a window opened over the lock: where it takes the keys, the lock says so"
  kill "$other"
  for _ in 1 2 3; do
    "$back" && break
    keys Alt+Tab
    sleep 1
  done
  wait_for "the keyboard back with the lock" 5 "$back"
  keys BackSpace BackSpace
}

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
