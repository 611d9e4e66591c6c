#!/usr/bin/env bash
# Starts the application as scripts/run does, against a fresh demo back end, and quits at once: the start
# must show the first screen and how to list the commands, and the process must end cleanly (the sanitizer
# tree reports exit-time faults). Then a script with a failed step must end with 1, naming the step.
set -euo pipefail
app="$1"
backend_sim="$2"
sandbox="$(mktemp -d)"
trap 'rm -rf "$sandbox"' EXIT
settings="$("$backend_sim" --init "$sandbox/backend")"
out="$(printf 'quit\n' | POS_SANDBOX="$sandbox" POS_SETTINGS_FILE="$settings" "$app")"
grep -q 'guide0.jpg' <<<"$out" || { echo "the first screen was not shown:"; echo "$out"; exit 1; }
grep -q 'Type help for the commands.' <<<"$out" || { echo "the first screen does not say how to list the commands:"; echo "$out"; exit 1; }
# Settings that name no simulator (no POS_SETTINGS_FILE): the start says so in one line, with how to make them: a
# command that runs as typed, naming the simulator's tool by its real path, from a directory and a command path where
# neither program is.
plain="$(cd / && printf 'quit\n' | env -u POS_SETTINGS_FILE PATH=/usr/bin:/bin POS_SANDBOX="$sandbox/plain" "$app" 2>&1 >/dev/null)"
[ "$(grep -c "^pos_app: the settings name no simulator .*POS_SETTINGS_FILE=\$($(realpath "$backend_sim") --init $sandbox/plain/backend)" <<<"$plain")" -eq 1 ] ||
  { echo "with no simulator in its settings the application did not say so once, with the tool's path:"; echo "$plain"; exit 1; }
advice="$(sed -n 's/^pos_app: the settings name no simulator .* start it with //p' <<<"$plain")"
typed="$(cd / && printf 'quit\n' | env -u POS_SETTINGS_FILE PATH=/usr/bin:/bin bash -c "$advice" 2>&1)" ||
  { echo "the command the start gave did not run as typed: $advice"; echo "$typed"; exit 1; }
grep -q 'guide0.jpg' <<<"$typed" && ! grep -q 'name no simulator' <<<"$typed" ||
  { echo "the command the start gave did not start the application with its simulator: $advice"; echo "$typed"; exit 1; }
# A script's failed step ends the run: nothing after it runs, and the program exits with 1, naming it.
status=0
err="$(printf 'wait 1\ntap 没有这个按钮\nquit\n' | POS_SANDBOX="$sandbox" POS_SETTINGS_FILE="$settings" "$app" 2>&1 >/dev/null)" || status=$?
[ "$status" -eq 1 ] || { echo "a failed step ended the program with $status:"; echo "$err"; exit 1; }
grep -q 'input:2: the step "tap 没有这个按钮" failed' <<<"$err" || { echo "the failed step was not named:"; echo "$err"; exit 1; }
! grep -q 'name no simulator' <<<"$err" || { echo "with the simulator's settings the application said it had none:"; echo "$err"; exit 1; }
# A wait for a text that never comes fails at its bound, naming the step and showing the screen it left; a
# wait for what is shown returns at once. What is bounded is the failed wait's own time, from the screen the
# step before it showed (the program writes each step's screen out as the step ends) to the failure, not the
# start or the end of the application, which a busy machine may make as slow as it likes.
status=0
start=$SECONDS
stamped="$sandbox/stamped"
# Each line is stamped with the shell's own clock as it is read: no program is started per line, which on a
# loaded machine would take longer than the steps themselves.
err="$(printf 'wait for guide0.jpg\nwait for 没有这个 within 2\nquit\n' |
  POS_SANDBOX="$sandbox" POS_SETTINGS_FILE="$settings" "$app" 2>&1 > >(
    while IFS= read -r line; do printf '%s %s\n' "${EPOCHREALTIME//[!0-9]/}" "$line"; done >"$stamped"))" || status=$?
took=$((SECONDS - start))
[ "$status" -eq 1 ] || { echo "a wait that timed out ended the program with $status:"; echo "$err"; exit 1; }
grep -q 'input:2: the step "wait for 没有这个 within 2" failed: "没有这个" not shown within 2 s' <<<"$err" ||
  { echo "the wait that timed out was not named:"; echo "$err"; exit 1; }
grep -q 'GuidePage "guide0.jpg"' <<<"$err" || { echo "the screen the wait left was not shown:"; echo "$err"; exit 1; }
[ "$took" -ge 2 ] || { echo "the run with a wait within 2 s took ${took} s"; exit 1; }
# The stamping reader ends with the program's output; wait until it has written the failure's line.
for _ in $(seq 1 100); do grep -q '! "没有这个" not shown within 2 s' "$stamped" 2>/dev/null && break; sleep 0.1; done
began="$(awk '$2 == ">" && $3 == "wait" && $5 == "guide0.jpg" { print $1; exit }' "$stamped")"
ended="$(awk '$2 == "!" && $3 == "\"没有这个\"" { print $1; exit }' "$stamped")"
[ -n "$began" ] && [ -n "$ended" ] || { echo "the steps' output was not seen:"; cat "$stamped"; exit 1; }
waited_ms=$(((ended - began) / 1000))
[ "$waited_ms" -lt 20000 ] || { echo "the wait within 2 s took ${waited_ms} ms"; exit 1; }
