#!/usr/bin/env bash
# scripts/run's build report when standard error is no terminal, with a stand-in build tool: each tenth of
# the build is reported while the build goes on (the stand-in waits at the tenth's step until its line has
# come), a tenth that takes long is told within the half minute, and the closing "run: built in N s" comes
# after a build whose log is long.
# Usage: run_progress.sh <checkout>
set -euo pipefail
checkout="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A copy of the scripts with a setup that installs nothing, and a cmake on the path that configures nothing
# and builds by printing the build tool's step lines.
mkdir -p "$work/root/scripts" "$work/bin"
cp "$checkout/scripts/run" "$checkout/scripts/common.sh" "$work/root/scripts/"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/root/scripts/setup"
chmod +x "$work/root/scripts/setup" "$work/root/scripts/run"
cat >"$work/bin/cmake" <<'EOF'
#!/usr/bin/env bash
# Configure: nothing. Build: STEPS step lines, each long; at step STEPS/10 it waits (at most 10 s) until
# the run has reported the first tenth, and notes when it has not. With FAKE_STALL, at step 2 it waits (at
# most 45 s) until the run has said how far it is without a tenth done, as for a step that takes long.
[ "${1:-}" = "--build" ] || exit 0
steps="$FAKE_STEPS"
pad="$(printf '%0200d' 0)"
for ((i = 1; i <= steps; i++)); do
  echo "[$i/$steps] Building CXX object module/CMakeFiles/module.dir/file$i.cpp.o $pad"
  if [ "$i" -eq 2 ] && [ -n "${FAKE_STALL:-}" ]; then
    for ((t = 0; t < 450; t++)); do
      grep -q 'run: building, 2 of' "$FAKE_STALL" 2>/dev/null && break
      sleep 0.1
    done
    grep -q 'run: building, 2 of' "$FAKE_STALL" 2>/dev/null || echo late >"$FAKE_STALL.late"
  fi
  if [ "$i" -eq $((steps / 10)) ] && [ -n "${FAKE_WATCH:-}" ]; then
    for ((t = 0; t < 100; t++)); do
      grep -q 'run: built 10%' "$FAKE_WATCH" 2>/dev/null && break
      sleep 0.1
    done
    grep -q 'run: built 10%' "$FAKE_WATCH" 2>/dev/null || echo late >"$FAKE_WATCH.late"
  fi
done
EOF
chmod +x "$work/bin/cmake"

failed=0
# The first tenth is told while the build waits at it.
err="$work/err-progress"
status=0
PATH="$work/bin:$PATH" FAKE_STEPS=100 FAKE_WATCH="$err" POS_BUILD_DIR="$work/build1" POS_BUILD_JOBS=2 \
  "$work/root/scripts/run" </dev/null >/dev/null 2>"$err" || status=$?
if [ -e "$err.late" ]; then
  echo "the first tenth of the build was not reported while the build went on:"
  cat "$err"
  failed=1
fi
# A tenth that takes long on a busy machine: a line says how far the build is within the half minute.
err="$work/err-stall"
PATH="$work/bin:$PATH" FAKE_STEPS=100 FAKE_STALL="$err" POS_BUILD_DIR="$work/build3" POS_BUILD_JOBS=2 \
  "$work/root/scripts/run" </dev/null >/dev/null 2>"$err" || true
if [ -e "$err.late" ]; then
  echo "no line told the build's progress within 45 s while a tenth took long:"
  cat "$err"
  failed=1
fi
# A long build log: the closing line still comes (the program itself is missing, so the run ends with 1).
err="$work/err-long"
PATH="$work/bin:$PATH" FAKE_STEPS=3000 POS_BUILD_DIR="$work/build2" POS_BUILD_JOBS=2 \
  "$work/root/scripts/run" </dev/null >/dev/null 2>"$err" || true
if ! grep -qE '^run: built in [0-9]+ s$' "$err"; then
  echo "the closing line is missing after a long build:"
  grep -v 'run: built [0-9]*%' "$err"
  failed=1
fi
if ! grep -q 'run: built 100% (3000 of 3000)' "$err"; then
  echo "the last tenth is missing:"
  cat "$err"
  failed=1
fi
exit "$failed"
