#!/usr/bin/env bash
# Starts the application as scripts/run does, against a fresh demo back end, and quits at once: the start
# must show the first screen and the process must end cleanly (the sanitizer tree reports exit-time faults).
set -euo pipefail
app="$1"
backend_sim="$2"
sandbox="$(mktemp -d)"
trap 'rm -rf "$sandbox"' EXIT
settings="$("$backend_sim" --init "$sandbox/backend")"
out="$(printf 'quit\n' | POS_SANDBOX="$sandbox" POS_SETTINGS_FILE="$settings" "$app")"
grep -q 'guide0.jpg' <<<"$out" || { echo "the first screen was not shown:"; echo "$out"; exit 1; }
grep -q 'Type help for the commands.' <<<"$out" || { echo "the first screen does not say how to list the commands:"; echo "$out"; exit 1; }
