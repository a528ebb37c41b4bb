#!/usr/bin/env bash
# The lock under a Wayland compositor (sway 1.7, headless, with XWayland), on
# its own surface. Three figures:
#   1. how long after Bloquear's password box is answered the lock's X window
#      is on the screen (what the lock was before its surface) and how long
#      its surface is, from sway's own tree, sampled every 10 ms: the
#      surface's start is the difference;
#   2. CPU time (utime + stime, /proc/<pid>/stat) of the program and of its
#      surface over 30 s locked, the edit's caret blinking, as % of one core;
#   3. the surface's memory: resident, its share of what it maps with others
#      (Pss), and its own pages.
#   bench/wayland_lock.sh [build folder] [runs]
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(readlink -f "${1:-build}")
runs=${2:-5}
locked=30
. tests/wayland/session.sh
needs sway wtype Xwayland xdotool runuser
session_folder sway-bench "$build/src/app/Orvane"
sway_session
start_program >/dev/null
now() { date +%s%3N; }
surface_shown() { run swaymsg -t get_tree 2>/dev/null | grep -q '"name": "Super Bloqueio"'; }
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

x_ms=() surface_ms=()
for run_number in $(seq "$runs"); do
  keys -k Alt_L -s 300 -k Down -s 300 -k Down -k Down -k Down -k Down -s 300 -k Right -s 300 -k Down -s 300 -k Return
  wait_for "the box Verificação" 10 has 'Verificação'
  sleep 0.7
  keys -k Return
  start=$(now) x='' shown=''
  for _ in $(seq 500); do
    [ -z "$x" ] && has ScreenBloqu && x=$(($(now) - start))
    [ -z "$shown" ] && surface_shown && shown=$(($(now) - start))
    [ -n "$x" ] && [ -n "$shown" ] && break
    sleep 0.01
  done
  x_ms+=("$x") surface_ms+=("$shown")
  echo "run $run_number: the lock's X window after ${x} ms, its surface after ${shown} ms"
  if [ "$run_number" = "$runs" ]; then
    sleep 4
    program=$(pgrep -u "$user" -x Orvane | head -n 1)
    surface=$(pgrep -u "$user" -x orvane-lock | head -n 1)
    ticks=$(getconf CLK_TCK)
    p0=$(cpu "$program") s0=$(cpu "$surface")
    sleep "$locked"
    p1=$(cpu "$program") s1=$(cpu "$surface")
    echo "locked ${locked} s: the program $(echo "($p1 - $p0) * 100 / $ticks / $locked" | bc -l | xargs printf '%.2f') % of a core," \
      "its surface $(echo "($s1 - $s0) * 100 / $ticks / $locked" | bc -l | xargs printf '%.2f') %"
    echo "the surface's memory: resident $(awk '/VmRSS/ { print $2, $3 }' "/proc/$surface/status")," \
      "its own share (Pss) $(awk '/^Pss:/ { print $2, $3 }' "/proc/$surface/smaps_rollup")," \
      "its own pages (Private) $(awk '/^Private_(Clean|Dirty):/ { n += $2 } END { print n, "kB" }' "/proc/$surface/smaps_rollup")"
    echo "the program's memory: resident $(awk '/VmRSS/ { print $2, $3 }' "/proc/$program/status")"
  fi
  sleep 4
  keys "580vqm" -s 200 -k Return
  wait_for "the lock to open" 10 gone ScreenBloqu
  sleep 1
done
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
echo "median of ${runs}: the X window ${x_ms[*]} -> $(median "${x_ms[@]}") ms; the surface ${surface_ms[*]} -> $(median "${surface_ms[@]}") ms"
