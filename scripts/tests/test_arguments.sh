#!/usr/bin/env bash
# scripts/test's own flags, with stand-in build and test tools: --stress, --busy and --release do the same in any
# order, the arguments after them reach ctest, and a flag without its number (or --busy without a stress run) is
# refused before anything is built.
# Usage: test_arguments.sh <checkout>
set -euo pipefail
checkout="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A copy of the scripts with a setup that installs nothing, a busy loader that only notes its arguments, and a
# cmake and a ctest on the path that note how they were called (cmake makes the build folder it configures).
mkdir -p "$work/root/scripts" "$work/bin"
cp "$checkout/scripts/test" "$checkout/scripts/common.sh" "$work/root/scripts/"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/root/scripts/setup"
printf '#!/usr/bin/env bash\necho "busy $*" >>"$CALLS"\n' >"$work/root/scripts/busy"
cat >"$work/bin/cmake" <<'EOF'
#!/usr/bin/env bash
if [ "${1:-}" = "--build" ]; then echo "build" >>"$CALLS"; exit 0; fi
for arg in "$@"; do
  case "$arg" in -DCMAKE_BUILD_TYPE=*) echo "configure ${arg#-DCMAKE_BUILD_TYPE=}" >>"$CALLS" ;; esac
done
mkdir -p "$POS_BUILD_DIR"
EOF
# scripts/test starts the busy loader in the background just before ctest and ends it once ctest is done: on a
# loaded machine the loader may not have run its first line by then. Where a run is to load the machine, the
# stand-in ctest waits (a bounded while) for the loader's note, so the note is there whenever the loader started.
cat >"$work/bin/ctest" <<'EOF'
#!/usr/bin/env bash
if [ -n "${AWAIT_BUSY:-}" ]; then
  for _ in $(seq 300); do grep -q '^busy ' "$CALLS" 2>/dev/null && break; sleep 0.1; done
fi
echo "ctest $*" >>"$CALLS"
EOF
chmod +x "$work/root/scripts/"* "$work/bin/"*

# Runs scripts/test with the arguments; prints its exit status, then the calls it made, sorted (the busy loader
# runs beside ctest), with the build folder's name taken out.
calls() {
  local run="$work/run$RANDOM$RANDOM" status=0
  mkdir -p "$run"
  local await=""
  [[ " $* " == *" --busy "* ]] && await=1
  AWAIT_BUSY="$await" CALLS="$run/calls" PATH="$work/bin:$PATH" POS_BUILD_DIR="$run/build" POS_STRESS_JOBS=6 POS_BUILD_JOBS=2 \
    "$work/root/scripts/test" "$@" >/dev/null 2>"$run/err" || status=$?
  echo "exit $status"
  [ -e "$run/calls" ] && sed "s|$run/build|BUILD|g" "$run/calls" | sort
  return 0
}

failed=0
# The same flags in two orders.
same() {
  local a b
  a="$(calls $1)"
  b="$(calls $2)"
  if [ "$a" != "$b" ]; then
    echo "scripts/test $2 did not do what scripts/test $1 does:"
    diff <(echo "$a") <(echo "$b") || true
    failed=1
  fi
  if [ -n "${3:-}" ] && ! grep -qF -- "$3" <<<"$a"; then
    echo "scripts/test $1 did not do what it says ($3):"
    echo "$a"
    failed=1
  fi
}
same "--stress 2 --busy 8" "--busy 8 --stress 2" "ctest --output-on-failure -j 6 --timeout 900 --repeat until-fail:2"
same "--stress 2 --busy 8" "--busy 8 --stress 2" "busy 8"
same "--stress 2 --busy 8 -L main" "--busy 8 --stress 2 -L main" "-E ^(cmake|sim_console\.ReaderSweep)\. -L main"
same "--stress 3 --release" "--release --stress 3" "configure RelWithDebInfo"
same "--stress 3 --busy 4 --release -R x" "--release --busy 4 --stress 3 -R x" "busy 4"
same "-R x" "-R x" "configure Debug"

# Refused before anything is set up or built, with the reason.
for args in "--busy 8" "--busy 8 -L main" "--stress" "--stress x" "--stress 2 --busy" "--busy 0 --stress 2"; do
  got="$(calls $args)"
  if [ "$got" != "exit 2" ]; then
    echo "scripts/test $args was not refused at once:"
    echo "$got"
    failed=1
  fi
done
exit "$failed"
