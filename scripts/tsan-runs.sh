#!/usr/bin/env bash
# tsan-runs.sh BUILD
# Runs the test programs of a ThreadSanitizer build (BUILD, configured with
# -DVW_TSAN=ON), one after another, each in one process; stops at the first
# that fails, and any report fails it. The score server's storage tests get a
# throwaway PostgreSQL cluster of their own. The drawing tests need an X
# server: DISPLAY must name one. VW_ROOT names the checkout and
# scripts/test-env.sh must have been sourced.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD" >&2; exit 2; }
tsan=$1
here=$(dirname "$0")

# llvmpipe's own threads are not ours to check: one thread draws.
tsan_env=(env "TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:exitcode=66}" LP_NUM_THREADS=0)
for t in online/online_tests records/records_tests engine/render/render_tests app/app_tests \
  server/verify/verify_tests server/server_tests app/app_gltests; do
  pg=()
  [ "$t" = server/server_tests ] && pg=("$here/with-test-postgres.sh")
  echo "tsan-runs: $t"
  "${pg[@]}" "${tsan_env[@]}" timeout 900 "$tsan/tests/$t" --gtest_brief=1
done
echo "tsan-runs: every program passed"
