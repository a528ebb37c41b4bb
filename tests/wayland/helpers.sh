# Helpers every Wayland journey sources (xwayland_e2e.sh itself, the session
# journeys through session.sh): how a journey ends, the main window's title,
# and the X windows it looks for and waits on by their titles.
# shellcheck shell=bash disable=SC2034 # its variables are the journeys' to read

# ---- how a journey ends ----------------------------------------------------
# skip WHY: ends it as skipped (77). fail WHAT: says what failed and ends it
# (1); a journey that sets keep_going=1 notes it in `failed` instead and goes
# on to its next check, to end with `exit $failed`.
keep_going=0
failed=0
skip() { echo "SKIP: $*"; exit 77; }
fail() {
  echo "FAIL: $*"
  failed=1
  [ "$keep_going" = 1 ] || exit 1
}

# ---- the main window's title -----------------------------------------------
# As the program spells it. pattern TEXT: a title pattern (what the searches
# below take) that matches TEXT to the letter, its brackets and dots escaped.
title='Orvane Utilies [1.0.0]'
pattern() { printf '%s' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g'; }

# ---- X windows by title, on the journey's X display (XWayland's) ----------
# TITLE is a pattern the whole title must match. The searches run through
# the command in the array `in_session`: none where the journey runs inside
# the session; sway and weston set it to their `run` (as the session's user,
# with its environment).
# shown TITLE: the first shown window so titled; named TITLE: the first so
# titled, shown or not; has TITLE: whether one is shown; gone TITLE: none is.
in_session=()
shown() { "${in_session[@]}" xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
named() { "${in_session[@]}" xdotool search --name "^$1\$" 2>/dev/null | head -n 1; }
has() { [ -n "$(shown "$1")" ]; }
gone() { [ -z "$(shown "$1")" ]; }

# wait_for WHAT SECONDS COMMAND...: waits, a tenth of a second at a time, for
# COMMAND to succeed; when it has not in time, fails with WHAT. A journey
# that sets `failure_picture` (a file) and has a `shot` of its own (takes a
# picture of the screen now and prints its path) keeps the screen there first.
failure_picture=
wait_for() {
  local what=$1 tenths=$(($2 * 10)) picture
  shift 2
  for _ in $(seq "$tenths"); do "$@" && return 0; sleep 0.1; done
  if [ -n "$failure_picture" ]; then
    picture=$(shot) && cp "$picture" "$failure_picture"
    fail "$what (screen kept in $failure_picture)"
  else
    fail "$what"
  fi
  return 1
}
