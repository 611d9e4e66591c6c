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
source "$(dirname "$0")/fresh_sandbox.sh"
status=0
POS_SANDBOX="$sandbox" POS_SETTINGS_FILE="$settings" "$session" --log "$sandbox/err" --transcript "$sandbox/out" \
  "$steps" "$app" || status=$?
if [ "$status" -ne 0 ] || sanitizer_reported "$sandbox/err"; then
  echo "the conversation ended with $status; the application's standard error (a sanitizer's report from its start):"
  show_errors "$sandbox/err" 40
  exit 1
fi
