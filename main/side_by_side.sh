#!/usr/bin/env bash
# Two applications as two scripts/run would start them, each with its own sandbox and demo back end: the
# first starts and waits while the second pays the whole demo, then the first pays too. Each back end must
# listen on ports of its own and each payment must succeed. Then a fixed port that another program holds
# is refused with a message, by the simulator's program and by the application.
set -euo pipefail
app="$1"
backend_sim="$2"
demo="$3"
work="$(mktemp -d)"
holder=""
first=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; wait "$holder" 2>/dev/null || true; fi
  if [ -n "$first" ]; then kill "$first" 2>/dev/null || true; wait "$first" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$1"; shift; for f in "$@"; do echo "--- $f"; tail -n 40 "$work/$f"; done; exit 1; }

# Waits (at most 60 s) until the file holds the text.
await() {
  for _ in $(seq 1 600); do
    grep -q "$2" "$work/$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no \"$2\" in $1" "$1"
}
# The API port a run's simulator logged.
api_port() { sed -n 's/.*listening: API port \([0-9]*\),.*/\1/p' "$work/$1" | head -n 1; }

for who in a b; do
  mkdir -p "$work/$who"
  "$backend_sim" --init "$work/$who/backend" >"$work/$who.settings"
done

# The first application starts and waits for its input.
mkfifo "$work/a.in"
POS_SANDBOX="$work/a" POS_SETTINGS_FILE="$(cat "$work/a.settings")" "$app" <"$work/a.in" >"$work/a.out" 2>"$work/a.err" &
first=$!
exec 3>"$work/a.in"
await a.out "guide0.jpg"

# The second pays the whole demo meanwhile.
status=0
POS_SANDBOX="$work/b" POS_SETTINGS_FILE="$(cat "$work/b.settings")" "$app" "$demo" >"$work/b.out" 2>"$work/b.err" || status=$?
[ "$status" -eq 0 ] || fail "the second application ended with $status" b.out b.err
grep -q '交易成功' "$work/b.out" || fail "the second application's payment did not succeed" b.out b.err

# Then the first.
cat "$demo" >&3
exec 3>&-
status=0
wait "$first" || status=$?
first=""
[ "$status" -eq 0 ] || fail "the first application ended with $status" a.out a.err
grep -q '交易成功' "$work/a.out" || fail "the first application's payment did not succeed" a.out a.err

port_a="$(api_port a.err)"
port_b="$(api_port b.err)"
[ -n "$port_a" ] && [ -n "$port_b" ] || fail "a simulator did not log its port" a.err b.err
[ "$port_a" != "$port_b" ] || fail "both simulators listened on port $port_a" a.err b.err

# A simulator holds a port; asked for the same port, the simulator's program and the application stop
# with a message.
"$backend_sim" --keys "$work/a/backend" --api-port 0 --news-port 0 >"$work/holder.out" 2>"$work/holder.err" &
holder=$!
await holder.out "^api "
held="$(sed -n 's|^api https://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/holder.out")"
status=0
timeout 30 "$backend_sim" --keys "$work/a/backend" --api-port "$held" >"$work/taken.out" 2>"$work/taken.err" || status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "the simulator's program took port $held (exit $status)" taken.out taken.err
grep -q "port 127.0.0.1:$held is in use" "$work/taken.err" || fail "the simulator's program did not say why" taken.err

sed -E "s/\"apiPort\": *0/\"apiPort\": $held/" "$(cat "$work/b.settings")" >"$work/fixed.json"
grep -q "\"apiPort\": *$held" "$work/fixed.json" || fail "the fixed-port settings were not written" b.settings
status=0
printf 'quit\n' | POS_SANDBOX="$work/b" POS_SETTINGS_FILE="$work/fixed.json" timeout 60 "$app" >"$work/fixed.out" 2>"$work/fixed.err" || status=$?
[ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "the application took port $held (exit $status)" fixed.out fixed.err
grep -q "port 127.0.0.1:$held is in use" "$work/fixed.err" || fail "the application did not say why" fixed.err
