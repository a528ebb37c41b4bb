# Sourced by the scripts that need a display: starts Xvfb on a free display
# (and openbox when WITH_WM=1), exports DISPLAY, and stops both on exit.
# The caller's EXIT trap should call xsession_stop.
xsession_dir=$(mktemp -d)
exec {xsession_fd}>"$xsession_dir/display"
Xvfb -displayfd "$xsession_fd" -screen 0 "${XSESSION_SCREEN:-1366x768x24}" -nolisten tcp -noreset >/dev/null 2>&1 &
xsession_xvfb=$!
until [ -s "$xsession_dir/display" ]; do sleep 0.05; done
export DISPLAY=":$(cat "$xsession_dir/display")"
if [ "${WITH_WM:-0}" = 1 ]; then
  openbox >/dev/null 2>&1 &
  xsession_wm=$!
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do sleep 0.05; done
fi
xsession_stop() {
  kill ${xsession_wm:-} "$xsession_xvfb" 2>/dev/null || true
  rm -rf "$xsession_dir"
}
