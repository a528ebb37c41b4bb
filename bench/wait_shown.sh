#!/usr/bin/env bash
# Starts a program and returns as soon as a window with the given title is
# mapped, then ends the program.   wait_shown.sh <title> <program> [args...]
title=$1; shift
"$@" >/dev/null 2>&1 &
pid=$!
until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
  kill -0 "$pid" 2>/dev/null || exit 1
  sleep 0.005
done
kill "$pid"
wait "$pid" 2>/dev/null
exit 0
