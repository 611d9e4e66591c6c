# Shared by the build scripts: the source root, the generator, the ccache settings and the number of jobs.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_COMPILERCHECK=content
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
# Processors, for the tests that compute side by side.
jobs="$(nproc)"
# Parallel compile jobs of every script's build: POS_BUILD_JOBS on a shared machine (POS_JOBS, its older name
# in fuzz, clang-check and tsan, still works), one per processor otherwise.
build_jobs="${POS_BUILD_JOBS:-${POS_JOBS:-$jobs}}"
if ! [[ "$build_jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "$(basename "$0"): POS_BUILD_JOBS must be a number of jobs, not \"$build_jobs\"" >&2
  exit 2
fi
