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

# How long a program here may take to start, or to start and end, in seconds. A bound, not an expectation: under the
# sanitizers on a loaded machine a start takes tens of seconds before its first line, and the leak check at its exit
# as many again.
bound=300

# Waits (at most the bound) until the file holds the text.
await() {
  local began=$SECONDS
  while (( SECONDS - began < bound )); do
    grep -q "$2" "$work/$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no \"$2\" in $1" "$1"
}

# The stacks of every thread of the process, to show where one that did not end waits.
stacks() {
  gdb -batch -p "$1" -ex "thread apply all bt" 2>&1 && return 0
  for task in /proc/"$1"/task/*; do
    echo "thread $(basename "$task") $(cat "$task/comm" 2>/dev/null): waits in $(cat "$task/wchan" 2>/dev/null)"
    cat "$task/stack" 2>/dev/null || true
  done
}

# Runs a program that must end by itself, its input, output and standard error the files named (in $work) before
# it; its exit status, or 124 when it did not end within the bound (its threads' stacks then in <err>.stacks).
bounded() {
  local input="$1" out="$2" err="$3"
  shift 3
  "$@" <"$work/$input" >"$work/$out" 2>"$work/$err" &
  local pid=$! began=$SECONDS
  while kill -0 "$pid" 2>/dev/null; do
    if (( SECONDS - began >= bound )); then
      stacks "$pid" >"$work/$err.stacks" 2>&1 || true
      kill -9 "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      return 124
    fi
    sleep 0.2
  done
  local status=0
  wait "$pid" || status=$?
  return "$status"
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
printf 'quit\n' >"$work/quit"
status=0
bounded quit taken.out taken.err "$backend_sim" --keys "$work/b/backend" --api-port "$held" || status=$?
[ "$status" -ne 124 ] || fail "the simulator's program did not end within $bound s" taken.out taken.err taken.err.stacks
[ "$status" -ne 0 ] || fail "the simulator's program took port $held (exit $status)" taken.out taken.err
grep -q "port 127.0.0.1:$held is in use" "$work/taken.err" || fail "the simulator's program did not say why" taken.err

sed -E "s/\"apiPort\": *0/\"apiPort\": $held/" "$(cat "$work/b.settings")" >"$work/fixed.json"
grep -q "\"apiPort\": *$held" "$work/fixed.json" || fail "the fixed-port settings were not written" b.settings
status=0
bounded quit fixed.out fixed.err env POS_SANDBOX="$work/b" POS_SETTINGS_FILE="$work/fixed.json" "$app" || status=$?
[ "$status" -ne 124 ] || fail "the application did not end within $bound s" fixed.out fixed.err fixed.err.stacks
[ "$status" -ne 0 ] || fail "the application took port $held (exit $status)" fixed.out fixed.err
grep -q "port 127.0.0.1:$held is in use" "$work/fixed.err" || fail "the application did not say why" fixed.err
