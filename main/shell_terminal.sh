#!/usr/bin/env bash
# The shell at a terminal: the application started as scripts/run starts it (a fresh sandbox, the demo back
# end's settings) on a pseudo-terminal of its own, and typed to line by line (main/shell_terminal.txt): while
# nothing is typed it runs on, and what comes (an answer held by the back end, a reader's time-out) is shown
# as it comes. Every step must hold, the program must end with 0 and without a sanitizer report.
set -euo pipefail
session="$1"
app="$2"
backend_sim="$3"
steps="$4"
sandbox="$(mktemp -d)"
trap 'rm -rf "$sandbox"' EXIT
settings="$("$backend_sim" --init "$sandbox/backend")"
status=0
POS_SANDBOX="$sandbox" POS_SETTINGS_FILE="$settings" "$session" --log "$sandbox/err" --transcript "$sandbox/out" \
  "$steps" "$app" || status=$?
if [ "$status" -ne 0 ] || grep -qE 'Sanitizer|runtime error:' "$sandbox/err"; then
  echo "the conversation ended with $status; the end of the application's log:"
  if grep -qE 'ERROR: |runtime error:' "$sandbox/err"; then
    sed -n '/ERROR: \|runtime error:/,$p' "$sandbox/err" | head -n 80
  else
    tail -n 40 "$sandbox/err"
  fi
  exit 1
fi
