#!/usr/bin/env bash
# The program left idle with five alarms set, under Xvfb and openbox.
# The alarms go in through the program's own panel (Vida > Novo Alarme), set
# hours ahead so none rings during the run. Then two separate 60 s windows:
#   1. CPU time (utime + stime of all threads, /proc/<pid>/stat), nothing
#      attached to the process, as % of one core;
#   2. the GUI thread's timer wake-ups seen by strace, giving the spread of
#      the 250 ms clock tick's intervals.
# There is no baseline: an idle window with no timers uses next to nothing,
# so the figures stand on their own against the aims (CPU under 0.5 % of a
# core, p99 of the intervals within 250 +/- 20 ms).
#   bench/idle_alarms.sh [build folder] [screenshot of the alarm list]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shot=${2:-}
idle=60
# On a private display with openbox of its own.
[ -n "${ORVANE_SESSION:-}" ] || exec /usr/bin/python3 tests/e2e/driver.py --wm -- bash "$0" "$@"
work=$(mktemp -d)
app='' tracer=''
cleanup() {
  [ -n "$tracer" ] && kill "$tracer" 2>/dev/null || true
  [ -n "$app" ] && kill "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
export LC_ALL=pt_BR.UTF-8

# A program folder of its own.
cp "$build/src/app/Orvane" "$work/" && ln -s "$(realpath "$build/modules")" "$work/modules"
"$work/Orvane" >/dev/null 2>&1 &
app=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --name "Orvane Utilies" | head -1)
[ -n "$win" ] || { echo "the main window did not show" >&2; exit 1; }
sleep 1

# Window geometry: the client area is 455 high below the menu bar.
eval "$(xdotool getwindowgeometry --shell "$win")"
menu_h=$((HEIGHT - 455))
panel_x=344 panel_y=$((menu_h + 141))

pixel() { # colour of one pixel of the main window, as rrggbb
  import -window "$win" -crop "1x1+$1+$2" +repage -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | tr A-F a-f
}
wait_panel() { # until the orange alarm panel is shown (or hidden, with "!")
  local want=$1 i
  for i in $(seq 40); do
    local c; c=$(pixel $((panel_x + 150)) $((panel_y + 12)))
    if [ "$want" = shown ] && [ "$c" = ff8000 ]; then return 0; fi
    if [ "$want" = hidden ] && [ "$c" != ff8000 ]; then return 0; fi
    sleep 0.1
  done
  return 1
}

add_alarm() { # hour minute
  local try
  for try in 1 2 3; do
    xdotool mousemove --window "$win" 15 $((menu_h / 2)) click 1
    sleep 0.3
    xdotool key Down Down Return   # second entry of "Vida": Novo Alarme
    wait_panel shown && break
    xdotool key Escape
  done
  wait_panel shown || { echo "the alarm panel did not show" >&2; exit 1; }
  xdotool mousemove --window "$win" $((panel_x + 8 + 14)) $((panel_y + 27 + 10)) click 1 \
    key ctrl+a type "$1"
  xdotool mousemove --window "$win" $((panel_x + 71 + 14)) $((panel_y + 27 + 10)) click 1 \
    key ctrl+a type "$2"
  xdotool mousemove --window "$win" $((panel_x + 97)) $((panel_y + 88 + 12)) click 1
  wait_panel hidden || { echo "the alarm panel did not close" >&2; exit 1; }
}

# Five alarms at least six hours away from now.
now_h=$((10#$(date +%H)))
for i in 0 1 2 3 4; do
  add_alarm "$(printf %02d $(((now_h + 6 + 3 * i) % 24)))" "$(printf %02d $((5 + 12 * i)))"
done
xdotool mousemove 0 0

# The five entries must be in the alarm list: count the lines of dark text
# inside the list (its frame and the current-item highlight are light).
import -window "$win" "$work/list.png"
[ -n "$shot" ] && cp "$work/list.png" "$shot"
lines=$(convert "$work/list.png" -crop "176x360+5+$((menu_h + 21))" +repage \
  -colorspace Gray -depth 8 pgm:- | python3 -c '
import sys
head, px = sys.stdin.buffer.read().split(b"\n", 3)[1:4:2]
w, h = map(int, head.split())
dark = [min(px[y * w:(y + 1) * w]) < 100 for y in range(h)]
print(sum(1 for y in range(h) if dark[y] and (y == 0 or not dark[y - 1])))')
[ "$lines" = 5 ] || { echo "expected 5 alarms in the list, found $lines" >&2; exit 1; }
sleep 3

# 1. CPU over the idle window, with nothing attached.
cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$app/stat"; }
hz=$(getconf CLK_TCK)
t0=$(date +%s.%N) c0=$(cpu_ticks)
sleep "$idle"
t1=$(date +%s.%N) c1=$(cpu_ticks)

# 2. Timer wake-ups of the GUI thread (the main thread: only it is traced).
# -ttt gives each call's start, -T its duration: a poll that ran out its
# timeout woke up at start + duration.
timeout -s INT "$idle" strace -ttt -T -e trace=poll,ppoll -o "$work/polls.txt" -p "$app" 2>/dev/null &
tracer=$!
wait "$tracer" || true
tracer=''
kill -0 "$app" 2>/dev/null || { echo "the program ended during the run" >&2; exit 1; }

python3 - "$work/polls.txt" "$c0" "$c1" "$hz" "$t0" "$t1" <<'PY'
import re, statistics, sys
path, c0, c1, hz, t0, t1 = sys.argv[1:]
cpu = (int(c1) - int(c0)) / int(hz)
wall = float(t1) - float(t0)
print(f"CPU over {wall:.1f} s idle: {cpu:.2f} s, {100 * cpu / wall:.3f} % of one core")

# A timer wake-up is a poll that asked for a finite, non-zero timeout and
# returned 0: nothing but a timer ended it. Polls with timeout 0 (checks for
# posted events) or -1 (waiting on the X connection), and polls ended by a
# descriptor, are not counted. The 1000 ms correction timer of the hidden
# event window has no wake-up of its own to tell apart by its timeout: both
# timers are coarse and their wake-ups fall on the same grid, so it fires in
# the same wake-up as a tick. Wake-ups closer than 20 ms to the previous one
# are merged into it in case the two land a few ms apart, and any wake-up
# left under half a period after the previous one is reported as stray.
call = re.compile(r"^(\d+\.\d+) (?:poll\(\[.*\], \d+, (-?\d+)\)|"
                  r"ppoll\(\[.*\], \d+, (NULL|\{tv_sec=(\d+), tv_nsec=(\d+)\}), .*\)) "
                  r"+= (-?\d+).*<(\d+\.\d+)>$")
wakes = []
for line in open(path):
    m = call.match(line.strip())
    if not m or m.group(6) != "0":
        continue
    if m.group(2) is not None:
        timeout = int(m.group(2))
    elif m.group(3) == "NULL":
        timeout = -1
    else:
        timeout = int(m.group(4)) * 1000 + int(m.group(5)) // 1000000
    if timeout > 0:
        wakes.append(float(m.group(1)) + float(m.group(7)))

ticks = []
for w in wakes:
    if ticks and w - ticks[-1] < 0.020:
        continue
    ticks.append(w)
iv = [(b - a) * 1000 for a, b in zip(ticks, ticks[1:])]
if len(iv) < 10:
    sys.exit(f"only {len(iv)} tick intervals seen")
stray = sum(1 for x in iv if x < 125)
q = statistics.quantiles(iv, n=100, method="inclusive")
print(f"tick intervals: {len(iv)} ({len(wakes) - len(ticks)} wake-ups merged, {stray} stray)")
print(f"  median {statistics.median(iv):.1f} ms, p1 {q[0]:.1f} ms, "
      f"p99 {q[98]:.1f} ms, max {max(iv):.1f} ms")
PY
