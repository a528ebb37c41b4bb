#!/usr/bin/env bash
# Journey: the program's platform in a Wayland session (XWayland unless chosen).
# The session is Debian's weston with its headless back end and XWayland, Qt's
# Wayland plugin installed as on such a desktop. With no platform chosen the
# main window must come up through XWayland (the xcb platform), where the lock
# gets what an X11 window manager gives it; a platform the user has set must
# be kept.
#   xwayland_e2e.sh PROGRAM     exit 0 passed, 1 failed, 77 skipped
set -uo pipefail
program=$1

. "$(dirname "$0")/helpers.sh"
# A failed check is noted and the next one still runs.
keep_going=1
for tool in weston Xwayland xdotool; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (Debian's weston, xwayland, xdotool)"
done

work=$(mktemp -d /tmp/orvane-wayland.XXXXXX)
weston_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# weston wants a private runtime folder of mode 0700, as a login session has.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=wayland-orvane
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
weston --backend=headless-backend.so --xwayland --socket=$socket --width=1280 --height=800 \
  --idle-time=0 --log="$work/weston.log" >"$work/weston.out" 2>&1 &
weston_pid=$!

# weston names the X display it listens on for XWayland in its log.
display=
for _ in $(seq 100); do
  display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" 2>/dev/null)
  [ -n "$display" ] && [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$display" ]; then
  tail -n 20 "$work/weston.log" "$work/weston.out" 2>/dev/null
  skip "weston with the headless back end and XWayland cannot start here"
fi
echo "weston on $socket, XWayland on $display"

# A Wayland session as a desktop sets it up: both displays are there.
export WAYLAND_DISPLAY=$socket DISPLAY=$display XDG_SESSION_TYPE=wayland

# Starts the program from its own empty folder; the rest of the arguments go to env.
start() {
  local folder=$work/app-$1
  shift
  mkdir -p "$folder"
  cp "$program" "$folder/Orvane"
  (cd "$folder" && exec env "$@" ./Orvane) >"$folder/out.log" 2>&1 &
  program_pid=$!
}
stop() {
  kill "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
  program_pid=
}
# The main window, shown or not.
main_window() { named "$(pattern "$title")"; }

# No platform chosen: the main window is an X11 window of XWayland.
start default
win=
for _ in $(seq 150); do
  win=$(main_window)
  [ -n "$win" ] && break
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -n "$win" ]; then
  echo "ok: the main window came up through XWayland ($(xdotool getwindowgeometry "$win" | tr '\n' ' '))"
else
  fail "no main window on XWayland; the program said: $(cat "$work/app-default/out.log")"
fi
[ -f "$work/app-default/version.cfg" ] && echo "ok: version.cfg written beside the program" \
  || fail "version.cfg was not written"
stop

# The user's own choice is kept: native Wayland puts nothing on the X display.
start chosen QT_QPA_PLATFORM=wayland
sleep 2
if ! kill -0 "$program_pid" 2>/dev/null; then
  fail "with QT_QPA_PLATFORM=wayland the program ended: $(cat "$work/app-chosen/out.log")"
elif [ -n "$(main_window)" ]; then
  fail "with QT_QPA_PLATFORM=wayland the main window still went to XWayland"
else
  echo "ok: QT_QPA_PLATFORM=wayland kept"
fi
stop

exit $failed
