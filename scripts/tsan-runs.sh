#!/usr/bin/env bash
# tsan-runs.sh BUILD
# Runs the test programs of a ThreadSanitizer build (BUILD, configured with
# -DVW_TSAN=ON, target threaded_tests made; BUILD/threaded-tests.txt lists
# them), one after another, each in one process; stops at the first that
# fails, and any report fails it. The score server's storage tests get a
# throwaway PostgreSQL cluster of their own. The drawing tests need an X
# server: DISPLAY must name one. VW_ROOT names the checkout and
# scripts/test-env.sh must have been sourced. A program that hangs is ended
# after VW_TEST_TIMEOUT seconds (600, as any CTest test).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD" >&2; exit 2; }
tsan=$1
here=$(dirname "$0")

# llvmpipe's own threads are not ours to check: one thread draws.
tsan_env=(env "TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:exitcode=66}" LP_NUM_THREADS=0)
limit=${VW_TEST_TIMEOUT:-600}
programs=$tsan/threaded-tests.txt
[ -s "$programs" ] || { echo "tsan-runs: no programs listed in $programs" >&2; exit 1; }
while read -r t; do
  pg=()
  case $(basename "$t") in server_threaded_tests | serverprocess_threaded_tests) pg=("$here/with-test-postgres.sh") ;; esac
  echo "tsan-runs: ${t##*/tests/}"
  "${pg[@]}" "${tsan_env[@]}" timeout "$limit" "$t" --gtest_brief=1 < /dev/null
done < "$programs"
echo "tsan-runs: every program passed"
