#!/usr/bin/env bash
# count-test-results.sh BUILD_DIR
# Counts the tests of CTest's last run in BUILD_DIR one by one, also where CTest
# ran a test program as a few shards: prints 'N passed, N failed' (and ', N
# skipped' when some were), the closing line of test.sh.
#   A gtest program's run (a shard or a single test) counts its tests by
#   gtest's own lines: each "[       OK ]" passed, each "[  SKIPPED ]" skipped,
#   and every other test it said it runs failed (failed, or never reached
#   because the process died). A run CTest failed though all of its tests
#   passed (a leak found at exit, a time-out) counts one of them failed.
#   Any other CTest test (a fuzz target, a script) counts as one.
# Reads CTest's full log (Testing/Temporary/LastTest.log), so CTest must keep
# the whole output of passed tests: test.sh runs it with --test-output-size-passed.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || { echo "count-test-results: no CTest log in $1" >&2; exit 1; }

awk '
function finish(result,   f) {
  if (!inTest) return
  inTest = 0
  if (running < 0) {
    if (result == "passed") passed++; else failed++
    return
  }
  f = running - ok - skip
  if (f < 0) f = 0
  if (result == "failed" && f == 0) f = 1
  failed += f
  skipped += skip
  passed += running - skip - f
}
/^[0-9]+\/[0-9]+ Test: / { inTest = 1; inOutput = 0; running = -1; ok = 0; skip = 0; next }
inTest && /^Output:$/ { inOutput = 1; next }
inTest && /^<end of output>$/ { inOutput = 0; next }
inTest && inOutput && /^\[==========\] Running [0-9]+ tests? from/ { running = $3; next }
inTest && inOutput && /^\[       OK \] .* \([0-9]+ ms\)$/ { ok++; next }
inTest && inOutput && /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ { skip++; next }
inTest && !inOutput && /^Test time/ { next }
# "Test Passed." or, for a test passed by what it printed, "Test Pass Reason:".
inTest && !inOutput && /^Test Pass/ { finish("passed"); next }
inTest && !inOutput && /^Test (Failed|Skipped)/ { finish($2 == "Skipped" ? "passed" : "failed"); next }
inTest && !inOutput && /^Test / { finish("failed"); next }
END {
  line = passed + 0 " passed, " failed + 0 " failed"
  if (skipped > 0) line = line ", " skipped " skipped"
  print line
}' "$log"
