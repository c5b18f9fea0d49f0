#!/usr/bin/env bash
# stress-tests.sh [N] [K]
# Runs the drawing and end-to-end tests (CTest label gl) N times (default 5),
# pinned to two processors with K busy loops (default 4) beside them on the same
# two, as on a small machine that is doing other work. Stops at the first run
# that fails and names the tests that failed. Uses build-test/ as ./test.sh
# leaves it. VW_STRESS_CPUS picks the two processors (default: the last two).
set -euo pipefail
cd "$(dirname "$0")/.."
VW_ROOT=$PWD
. scripts/test-env.sh
runs=${1:-5} loops=${2:-4}
build=build-test
[ -d "$build" ] || { echo "no $build: run ./test.sh first" >&2; exit 2; }
last=$(($(nproc) - 1))
cpus=${VW_STRESS_CPUS:-$((last > 0 ? last - 1 : 0)),$last}

busy=()
stop_busy() { for p in "${busy[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap stop_busy EXIT
for _ in $(seq 1 "$loops"); do
  taskset -c "$cpus" bash -c 'while :; do :; done' &
  busy+=($!)
done

# As many tests at once as ./test.sh runs on two processors: CTest counts
# processors as the build was configured (VW_TEST_PROCESSOR_SLOTS per processor).
slots=$(sed -n 's/^VW_TEST_PROCESSOR_SLOTS:STRING=//p' "$build/CMakeCache.txt")
slots=${slots:-1}

log=$build/stress.log
for run in $(seq 1 "$runs"); do
  started=$(date +%s)
  echo "run $run of $runs on processors $cpus with $loops busy loops (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  if ! taskset -c "$cpus" "${xvfb[@]}" ctest --test-dir "$build" -L gl -j $((2 * slots)) --output-on-failure --timeout 600 \
       > "$log" 2>&1; then
    tail -n 60 "$log"
    echo "run $run failed after $(( $(date +%s) - started )) s; these tests failed:"
    sed -n '/The following tests FAILED/,$p' "$log"
    echo "(whole output: $log)"
    exit 1
  fi
  echo "run $run passed in $(( $(date +%s) - started )) s"
done
echo "all $runs runs passed"
