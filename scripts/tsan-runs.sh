#!/usr/bin/env bash
# tsan-runs.sh BUILD
# Runs the test programs of a ThreadSanitizer build (BUILD, configured with
# -DVW_TSAN=ON, target threaded_tests made; BUILD/threaded-tests.txt lists
# them), each as a few gtest shards (VW_TSAN_SHARDS, 4 by default, never more
# than the program has tests), several processes at once (VW_TSAN_JOBS, by
# default half the processors and at least 4): the programs wait on their
# servers, sockets and clocks far more than they compute (the score server's
# took 232 s on the wall for 84 s of processor time in one process), so one
# after another they were the run's longest chain. Pinned to two busy
# processors, all of them took 304 s two at a time and 188 s four at a time,
# for the same processor time. The programs with the
# most tests start first. Any report or failure fails the run; once one
# shard has failed no new one starts. Each shard's output is printed whole,
# in the list's order, once all have ended. The score server's storage tests
# share one throwaway PostgreSQL cluster (each test makes a schema of its
# own). The drawing tests need an X server: DISPLAY must name one. VW_ROOT
# names the checkout and scripts/test-env.sh must have been sourced. A shard
# that hangs is ended after VW_TEST_TIMEOUT seconds (600, as any CTest test).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD" >&2; exit 2; }
tsan=$1
here=$(dirname "$0")
programs=$tsan/threaded-tests.txt
[ -s "$programs" ] || { echo "tsan-runs: no programs listed in $programs" >&2; exit 1; }

# The cluster, started once for every shard of the storage tests.
if [ -z "${VW_TSAN_RUNS_PG:-}" ]; then
  exec "$here/with-test-postgres.sh" env VW_TSAN_RUNS_PG=1 "$0" "$@"
fi

# llvmpipe's own threads are not ours to check: one thread draws.
tsan_env=(env "TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:exitcode=66}" LP_NUM_THREADS=0)
limit=${VW_TEST_TIMEOUT:-600}
shards=${VW_TSAN_SHARDS:-4}
half=$(( $(nproc) / 2 ))
jobs=${VW_TSAN_JOBS:-$(( half > 4 ? half : 4 ))}

out=$(mktemp -d "${TMPDIR:-/tmp}/tsan-runs.XXXXXX")
trap 'rm -rf "$out"' EXIT

# Each program's number of tests, the most first: "count path" lines.
listed=()
while read -r t; do
  n=$("${tsan_env[@]}" timeout "$limit" "$t" --gtest_list_tests < /dev/null | grep -c '^  ' || true)
  listed+=("$n $t")
done < "$programs"
queue=()
while read -r n t; do
  k=$(( n < shards ? n : shards ))
  (( k > 0 )) || k=1
  for i in $(seq 0 $((k - 1))); do queue+=("$t $k $i"); done
done < <(printf '%s\n' "${listed[@]}" | sort -s -k1,1nr)

declare -A running=()
failed=()
# Waits for one shard to end; notes it when it failed.
reap() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  if [ "$status" != 0 ]; then failed+=("${running[$pid]} (exit $status)"); fi
  unset "running[$pid]"
}
for job in "${queue[@]}"; do
  (( ${#failed[@]} == 0 )) || break
  while (( ${#running[@]} >= jobs )); do reap; done
  read -r t k i <<< "$job"
  name="${t##*/tests/} shard $((i + 1)) of $k"
  GTEST_TOTAL_SHARDS=$k GTEST_SHARD_INDEX=$i "${tsan_env[@]}" timeout "$limit" "$t" --gtest_brief=1 \
    < /dev/null > "$out/${t//\//_}.$i" 2>&1 &
  running[$!]=$name
done
while (( ${#running[@]} > 0 )); do reap; done

while read -r t; do
  echo "tsan-runs: ${t##*/tests/}"
  for f in "$out/${t//\//_}".*; do [ -e "$f" ] && cat "$f"; done
done < "$programs"
if (( ${#failed[@]} > 0 )); then
  printf 'tsan-runs: failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "tsan-runs: every program passed"
