# Sourced by the scripts that run the application as scripts/run does, with $backend_sim set: a fresh sandbox
# ($sandbox, removed at the end) and the demo back end's settings file for it ($settings).
sandbox="$(mktemp -d)"
trap 'rm -rf "$sandbox"' EXIT
settings="$("$backend_sim" --init "$sandbox/backend")"

# Whether the standard error of a run (the file) holds a sanitizer's report.
sanitizer_reported() { grep -qE 'Sanitizer|runtime error:' "$1"; }

# Shows the standard error of a failed run (the file): a sanitizer's report from its start, else its last lines
# (as many as the second argument says).
show_errors() {
  if grep -qE 'ERROR: |runtime error:' "$1"; then
    sed -n '/ERROR: \|runtime error:/,$p' "$1" | head -n 80
  else
    tail -n "$2" "$1"
  fi
}
