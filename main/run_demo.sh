#!/usr/bin/env bash
# Runs one demo script through the application as scripts/run does (a fresh sandbox, the demo back end's
# settings) to its exit: every step must succeed (exit 0) and the process must end without a sanitizer
# report. The same test runs in the sanitizer tree and in the optimised one.
set -euo pipefail
app="$1"
backend_sim="$2"
demo="$3"
sandbox="$(mktemp -d)"
trap 'rm -rf "$sandbox"' EXIT
settings="$("$backend_sim" --init "$sandbox/backend")"
status=0
POS_SANDBOX="$sandbox" POS_SETTINGS_FILE="$settings" "$app" "$demo" >"$sandbox/out" 2>"$sandbox/err" </dev/null || status=$?
if [ "$status" -ne 0 ] || grep -qE 'Sanitizer|runtime error:' "$sandbox/err"; then
  echo "$(basename "$demo") ended with exit code $status; the end of its output:"
  tail -n 40 "$sandbox/out"
  echo "--- standard error (a sanitizer's report from its start):"
  if grep -qE 'ERROR: |runtime error:' "$sandbox/err"; then
    sed -n '/ERROR: \|runtime error:/,$p' "$sandbox/err" | head -n 80
  else
    tail -n 80 "$sandbox/err"
  fi
  exit 1
fi
