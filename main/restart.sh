#!/usr/bin/env bash
# Two runs of the application on one sandbox, as a phone restarts it: the first ends with a card payment whose
# outcome is unknown (main/restart-before.txt); the second, once its user has logged in, asks the back end what
# became of that order, tells the person, and goes on (main/restart-after.txt). Each run's back-end simulator
# keeps its orders in the sandbox, so the second answers for the first's orders. Each run must succeed (exit 0)
# without a sanitizer report, and the second must have asked about the first run's order.
set -euo pipefail
app="$1"
backend_sim="$2"
scripts="$3"
sandbox="$(mktemp -d)"
trap 'rm -rf "$sandbox"' EXIT
settings="$("$backend_sim" --init "$sandbox/backend")"
fail() {
  echo "$1; the end of its output:"
  tail -n 40 "$sandbox/$2.out"
  echo "--- standard error:"
  tail -n 60 "$sandbox/$2.err"
  exit 1
}
for run in before after; do
  status=0
  POS_SANDBOX="$sandbox" POS_SETTINGS_FILE="$settings" "$app" "$scripts/restart-$run.txt" \
    >"$sandbox/$run.out" 2>"$sandbox/$run.err" </dev/null || status=$?
  if [ "$status" -ne 0 ] || grep -qE 'Sanitizer|runtime error:' "$sandbox/$run.err"; then
    fail "the run $run ended with exit code $status" "$run"
  fi
done
grep -q 'EnquiryOrder .*orderId=SIM000000000001' "$sandbox/after.out" ||
  fail "the second run did not ask about the first run's order" after
# The screens' transcript holds no log line: the log goes to standard error.
for run in before after; do
  if grep -qE '^(DEBUG|INFO|WARN|WARNING|ERROR) \[' "$sandbox/$run.out"; then
    fail "the run $run wrote log lines among its screens" "$run"
  fi
done
# The second run's log names only the ports its own back end listens on, never one of the first run's that it
# does not listen on again (what the first run kept, such as the advert pictures' addresses, still reaches it).
own="$(sed -n 's/.*listening: API port \([0-9]*\), news port \([0-9]*\).*/\1 \2/p' "$sandbox/after.err" | head -n 1)"
[ -n "$own" ] || fail "the second run's back end did not log its ports" after
for port in $(grep -oE '(port |127\.0\.0\.1:)[0-9]+' "$sandbox/after.err" | grep -oE '[0-9]+$' | sort -u); do
  case " $own " in
    *" $port "*) ;;
    *) fail "the second run's log names port $port, which its back end does not listen on" after ;;
  esac
done
