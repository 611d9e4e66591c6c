#!/usr/bin/env bash
# Runs one demo script through the application as scripts/run does (a fresh sandbox, the demo back end's
# settings) to its exit: every step must succeed (exit 0) and the process must end without a sanitizer
# report. The same test runs in the sanitizer tree and in the optimised one.
set -euo pipefail
app="$1"
backend_sim="$2"
demo="$3"
source "$(dirname "$0")/fresh_sandbox.sh"
status=0
POS_SANDBOX="$sandbox" POS_SETTINGS_FILE="$settings" "$app" "$demo" >"$sandbox/out" 2>"$sandbox/err" </dev/null || status=$?
if [ "$status" -ne 0 ] || sanitizer_reported "$sandbox/err"; then
  echo "$(basename "$demo") ended with exit code $status; the end of its output:"
  tail -n 40 "$sandbox/out"
  echo "--- standard error (a sanitizer's report from its start):"
  show_errors "$sandbox/err" 80
  exit 1
fi
