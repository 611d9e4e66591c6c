#!/usr/bin/env bash
# The application started with a low soft limit on open descriptors, as a shell or a service may start it, raises
# it to the hard limit at its start: every connection its embedded simulator keeps is a descriptor of its own.
set -euo pipefail
app="$1"
backend_sim="$2"
source "$(dirname "$0")/fresh_sandbox.sh"
hard="$(ulimit -Hn)"
low=256
if [ "$hard" != unlimited ] && [ "$hard" -le "$low" ]; then
  echo "the hard limit ($hard) leaves nothing to raise"
  exit 0
fi
mkfifo "$sandbox/in"
(ulimit -Sn "$low"; POS_SANDBOX="$sandbox" POS_SETTINGS_FILE="$settings" exec "$app" <"$sandbox/in" >"$sandbox/out" 2>"$sandbox/err") &
pid=$!
exec 3>"$sandbox/in"
for _ in $(seq 1 600); do
  grep -q "guide0.jpg" "$sandbox/out" 2>/dev/null && break
  sleep 0.1
done
soft_now="$(awk '/^Max open files/ {print $4}' "/proc/$pid/limits")"
hard_now="$(awk '/^Max open files/ {print $5}' "/proc/$pid/limits")"
printf 'quit\n' >&3
exec 3>&-
status=0
wait "$pid" || status=$?
grep -q "guide0.jpg" "$sandbox/out" || { echo "the application did not start"; show_errors "$sandbox/err" 40; exit 1; }
[ "$status" -eq 0 ] && ! sanitizer_reported "$sandbox/err" ||
  { echo "the application ended with $status"; show_errors "$sandbox/err" 40; exit 1; }
[ "$soft_now" = "$hard_now" ] || { echo "started with a soft limit of $low open files, it kept $soft_now (hard: $hard_now)"; exit 1; }
echo "soft limit $low raised to $soft_now"
