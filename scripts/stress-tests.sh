#!/usr/bin/env bash
# stress-tests.sh [N] [K]
# Runs the tests whose passing depends on timing N times (default 20), pinned to
# two processors with K busy loops (default 4) beside them on the same two, as
# on a small machine that is doing other work: the drawing and end-to-end tests
# (CTest label gl) and the programs of the score server and its client, whose
# tests wait on threads, sockets and server processes (login bursts, the lanes,
# hostile clients, the shared bounds, the log's writer, the server processes,
# the client's online tests), on a throwaway PostgreSQL cluster as ./test.sh
# runs them. Every run goes to the end; each failed test is named with its run,
# and the script fails when any did. A test that fails here even once is a
# fault to mend, not to retry. Uses build-test/ as ./test.sh leaves it.
#   VW_STRESS_CPUS    the two processors (default: the last two)
#   VW_STRESS_SELECT  a CTest regular expression that narrows the selection
#                     (e.g. 'server_tests|online_tests'), for a shorter stage
set -euo pipefail
cd "$(dirname "$0")/.."
VW_ROOT=$PWD
. scripts/test-env.sh
runs=${1:-20} loops=${2:-4}
build=build-test
[ -d "$build" ] || { echo "no $build: run ./test.sh first" >&2; exit 2; }
last=$(($(nproc) - 1))
cpus=${VW_STRESS_CPUS:-$((last > 0 ? last - 1 : 0)),$last}

# The selection: every CTest test labelled gl and every shard of the server's
# and the online client's programs, narrowed by VW_STRESS_SELECT. Named one by
# one, as CTest takes a label or a name pattern but not either of the two.
listing=$(ctest --test-dir "$build" -N -L gl)
gl=$(sed -n 's/^ *Test *#[0-9]*: //p' <<< "$listing")
listing=$(ctest --test-dir "$build" -N -R '^(server_tests|serverprocess_tests|online_tests)/')
servers=$(sed -n 's/^ *Test *#[0-9]*: //p' <<< "$listing")
selected=$(printf '%s\n%s\n' "$gl" "$servers" | sed '/^$/d' | sort -u)
if [ -n "${VW_STRESS_SELECT:-}" ]; then
  selected=$(grep -E -- "$VW_STRESS_SELECT" <<< "$selected" || true)
fi
[ -n "$selected" ] || { echo "stress-tests: no test selected" >&2; exit 2; }
count=$(grep -c . <<< "$selected")
# Names hold letters, digits, _ . / - only: a dot is the one to escape.
pattern="^($(sed 's/\./\\./g' <<< "$selected" | paste -sd '|'))\$"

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

logs=$build/stress
rm -rf "$logs"
mkdir -p "$logs"
failed_runs=0
for run in $(seq 1 "$runs"); do
  started=$(date +%s)
  log=$logs/run-$run.log
  echo "run $run of $runs: $count CTest tests on processors $cpus with $loops busy loops" \
    "(load: $(cut -d' ' -f1-3 /proc/loadavg))"
  if taskset -c "$cpus" scripts/with-test-postgres.sh "${xvfb[@]}" \
       ctest --test-dir "$build" -R "$pattern" -j $((2 * slots)) --output-on-failure --timeout 600 \
       > "$log" 2>&1; then
    echo "run $run passed in $(( $(date +%s) - started )) s"
    rm -f "$log"
  else
    failed_runs=$((failed_runs + 1))
    echo "run $run failed after $(( $(date +%s) - started )) s ($log); these failed:"
    sed -n '/The following tests FAILED/,$p' "$log" | sed -n 's/^\t*[0-9]* - /  /p'
    grep -h '^\[  FAILED  \] [A-Za-z]' "$log" | sort -u | sed 's/^/  /' || true
  fi
done
if [ "$failed_runs" != 0 ]; then
  echo "$failed_runs of $runs runs failed (their output: $logs)"
  exit 1
fi
echo "all $runs runs passed"
