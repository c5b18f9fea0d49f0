#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (clang,
# so the libFuzzer targets build too) and runs every test; the ones that draw run
# on a virtual X server. Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test

jobs=$(nproc)
build=build-test
# How long each stage took, printed when the run ends: the time on the wall
# and the processor time its programs used (which the other work on a shared
# machine changes less), on stderr, one line a stage.
run_start=$SECONDS
stage_start=$SECONDS
stage_times=()
# Processor seconds (user and system) used so far by the programs this script
# ran, into cpu_now: `times` must run in this shell, not in a subshell.
times_file=$(mktemp)
trap 'rm -f "$times_file"' EXIT
read_cpu() {
  times > "$times_file"
  cpu_now=$(awk 'END { n = 0; for (i = 1; i <= 2; i++) { split($i, t, /[ms]/); n += t[1] * 60 + t[2] } printf "%d", n }' "$times_file")
}
read_cpu
stage_cpu=$cpu_now
stage_done() {
  read_cpu
  stage_times+=("$(printf '%-18s %5d s, %6d s of processor time' "$1" $((SECONDS - stage_start)) $((cpu_now - stage_cpu)))")
  stage_start=$SECONDS stage_cpu=$cpu_now
}
print_stage_times() {
  { echo "test.sh stage times ($jobs processors):"
    for t in "${stage_times[@]}"; do echo "  $t"; done
    echo "  $(printf '%-18s %5d s' total $((SECONDS - run_start)))"; } >&2
}
# Each fuzz target replays its seeds, then fuzzes for a while: 2.5 s per
# processor (20 s on 8), so that the fuzzing takes the same minute or so of the
# run on any machine.
fuzz_seconds=$(( jobs >= 8 ? 20 : (jobs * 5 + 1) / 2 ))
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/vaultwing-ccache}
# Paths relative to the checkout, so every clone (CI's fresh one too) shares the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
# The test programs share precompiled gtest headers; ccache caches what is
# compiled with them only when told that their macros and time stamps may be
# taken as they are, and shares it between clones only when it hashes the
# header's sum (cmake/pch_checksum.sh) rather than the header, which holds
# the folder it was made in.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros} CCACHE_PCH_EXTSUM=${CCACHE_PCH_EXTSUM:-true}
# On a miss ccache would run the preprocessor once more only to hash what it
# read; the compiler's own list of headers (-MD, which CMake passes) does that
# for nothing: an eighth of a compile from nothing.
export CCACHE_DEPEND=${CCACHE_DEPEND:-true}
# Each test program runs as this many CTest tests (gtest shards) rather than
# one per test: a sanitized process costs a third of a second to start.
test_shards=4
# CTest counts processors in halves: a test that keeps one busy takes two, an
# end-to-end test, which mostly waits on the program's clock, one
# (VW_TEST_PROCESSOR_SLOTS in cmake/Vaultwing.cmake).
test_slots=2
ctest_slots=$((jobs * test_slots))
# The tests that start threads (the score client's, the shell's while it
# closes, the pictures decoded ahead at start-up, the sound's, the score
# server's and its replay verification on several threads: the files marked
# THREADED in the CMakeLists, which the run checks after CTest against the
# files whose tests did start threads) once more under ThreadSanitizer: its own build
# folder, only those test files and what they link, no fuzzers. Any report
# fails the run.
# The benchmarks are compiled here (not run), so that they cannot rot: they
# need only libraries this build makes anyway.
# Its libraries reuse one precompiled header of the system headers they all
# read (VW_LIBRARY_PCH): two fifths of an unoptimised compile. The sanitized
# build compiles them without it, so a missing include still fails the run.
# It is configured and built beside the sanitized build, each with a job a
# processor: each build alone leaves processors idle where its last files
# wait on one another, and a configure keeps one processor busy for seconds.
# Its output is shown when it fails. Its data tests read the sanitized build's
# package (VW_TSAN_GAMEDATA), made before CTest starts them.
tsan=build-tsan
# Both builds: clang (for the fuzzers), ccache, and Ninja, which compiles a
# program's own files while the libraries under it are still being made,
# where make waited for them, and spends next to nothing on itself: on eight
# processors the builds took 258 s and 1,953 s of processor time against 311 s
# and 2,352 s with make. A build folder another generator made is made afresh.
# Ninja keeps the compiler's lists of headers (keepdepfile): the precompiled
# header's sum is made of its list.
configure=(cmake -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
for dir in "$build" "$tsan"; do
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
done
tsan_build_status=$tsan/build.status
tsan_build_log=$tsan/build.log
mkdir -p "$tsan"
rm -f "$tsan_build_status"
# In a process group of its own, so that a failed sanitized build, which ends
# the run, takes all of it along.
setsid bash -c 's=0
  { "${@:6}" -S . -B "$1" -DVW_TSAN=ON -DVW_LIBRARY_PCH=ON -DVW_BENCH=ON -DVW_TSAN_GAMEDATA="$5" \
    && cmake --build "$1" -j "$2" --target threaded_tests vw_benchmarks -- -d keepdepfile; } > "$4" 2>&1 || s=$?
  echo "$s" > "$3"' tsan-build "$tsan" "$jobs" "$tsan_build_status" "$tsan_build_log" "$PWD/$build/gamedata" \
  "${configure[@]}" &
tsan_build=$!
trap 'kill -TERM -- "-$tsan_build" 2>/dev/null || true; rm -f "$times_file"' EXIT
"${configure[@]}" -S . -B "$build" \
  -DVW_SANITIZE=ON -DVW_FUZZ=ON -DVW_FUZZ_SECONDS="$fuzz_seconds" -DVW_TEST_SHARDS="$test_shards" \
  -DVW_TEST_PROCESSOR_SLOTS="$test_slots" \
  -DVW_BENCH=OFF > "$build.cmake.log" 2>&1 \
  || { cat "$build.cmake.log"; exit 1; }
cmake --build "$build" -j "$jobs" -- -d keepdepfile
stage_done "sanitized build"
wait "$tsan_build" || true
trap 'rm -f "$times_file"' EXIT
if [ "$(cat "$tsan_build_status" 2>/dev/null)" != 0 ]; then
  cat "$tsan_build_log"
  echo "the ThreadSanitizer build failed"
  exit 1
fi
stage_done "tsan build (rest)"

VW_ROOT=$PWD
. scripts/test-env.sh

# CTest last, so that its summary closes the run. The ThreadSanitizer runs go
# beside it, on the same X server, several gtest shards at once
# (scripts/tsan-runs.sh): they wait on their servers and sockets more than
# they compute, as the end-to-end tests wait on the program's clock. Their output
# follows CTest's. The score server's storage tests run on SQLite and on
# throwaway PostgreSQL clusters started for this run (one for each side).
# CTest keeps the whole output of passed tests in its log, where the count below reads it.
# A hung test ends within ten minutes: CTest's bound for the run, which no
# test's own TIMEOUT may raise (VW_TEST_TIMEOUT in cmake/Vaultwing.cmake gives
# each that much; the check reads CTest's list, so a test added any other way
# is held to it too), and each ThreadSanitizer shard's.
test_timeout=600
cmake -DBUILD="$build" -DLIMIT="$test_timeout" -P cmake/test_timeouts_check.cmake
# The test programs note each test file whose tests start a thread here
# (tests/support/thread_report.cpp); after CTest, every such file must be
# one the ThreadSanitizer build checks (scripts/threaded-files-check.sh).
thread_report=$build/threads-started.txt
rm -f "$thread_report"
tsan_log=$tsan/tsan-runs.log
tsan_status=$tsan/tsan-runs.status
rm -f "$tsan_status"
status=0
scripts/with-test-postgres.sh "${xvfb[@]}" bash -c '
  { s=0; VW_TEST_TIMEOUT=$6 scripts/tsan-runs.sh "$1" > "$2" 2>&1 || s=$?; echo "$s $SECONDS" > "$3"; } &
  s=0
  ctest --test-dir "$4" --output-on-failure -j "$5" --timeout "$6" --test-output-size-passed 100000000 || s=$?
  wait
  exit "$s"' beside "$tsan" "$tsan_log" "$tsan_status" "$build" "$ctest_slots" "$test_timeout" || status=$?
stage_done "ctest + tsan runs"
scripts/threaded-files-check.sh "$build" "$thread_report" || status=1
# Their whole output when they failed, else what each shard passed; all of
# it stays in $tsan_log.
read -r tsan_exit tsan_seconds < "$tsan_status" || { tsan_exit=1 tsan_seconds=0; }
stage_times+=("$(printf '%-18s %5d s (of the stage above)' "  tsan runs" "$tsan_seconds")")
echo "ThreadSanitizer runs, beside CTest ($tsan_log):"
if [ "$tsan_exit" != 0 ]; then
  cat "$tsan_log"
  echo "ThreadSanitizer runs failed (exit $tsan_exit)"
  status=1
else
  grep -E '^tsan-runs:|^\[==========\] [0-9]+ tests? from .* ran|^\[  PASSED  \]' "$tsan_log"
fi
print_stage_times
# CTest counts shards; the closing line counts the tests in them (CONTRIBUTING.md).
scripts/count-test-results.sh "$build" || status=1
exit "$status"
