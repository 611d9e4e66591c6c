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
# The steps type the demo account's password, which its back end chose for this sandbox.
password="$(tr -d ' \n' < "$settings" | sed -n 's/.*"demoUser":{[^}]*"password":"\([0-9]*\)".*/\1/p')"
[ -n "$password" ] || { echo "no demo password in $settings"; exit 1; }
sed "s/@PASSWORD@/$password/" "$steps" > "$sandbox/steps.txt"
status=0
# Each step is bounded in seconds, so that a program that hangs fails the step, not the test's own time-out.
POS_SANDBOX="$sandbox" POS_SETTINGS_FILE="$settings" "$session" --bound 90 --log "$sandbox/err" \
  --transcript "$sandbox/out" "$sandbox/steps.txt" "$app" || status=$?
if [ "$status" -ne 0 ] || sanitizer_reported "$sandbox/err"; then
  echo "the conversation ended with $status; the application's standard error (a sanitizer's report from its start):"
  show_errors "$sandbox/err" 40
  exit 1
fi
# No secret typed reaches the history: the password, the PINs (the phone's and the pad's) and the pay URL's
# token are kept masked.
history="$sandbox/Library/shell_history"
[ -f "$history" ] || { echo "no history kept at $history"; exit 1; }
for secret in "=$password" "=123456" " 123456" "T0kenSecret9"; do
  if grep -qF -- "$secret" "$history"; then
    echo "the history keeps a secret ($secret):"
    grep -nF -- "$secret" "$history" | cut -c1-200
    exit 1
  fi
done
for masked in "type 请输入登录密码=***" "type 请输入6位银行卡密码=***" "pin ***" "&token=***&"; do
  grep -qF -- "$masked" "$history" || { echo "not in the history: $masked"; cut -c1-200 "$history"; exit 1; }
done
