#!/usr/bin/env bash
# threaded-files-check.sh BUILD [REPORT]
# After CTest ran the tests of BUILD (a sanitized build in shards, as test.sh
# makes it): fails when a test file whose tests started a thread is not marked
# THREADED in its folder's CMakeLists (BUILD/threaded-test-files.txt). The
# ThreadSanitizer build compiles and runs only the marked files, so an
# unmarked one would never be checked for races. The test programs note those
# files as they run (tests/support/thread_report.cpp) in REPORT (default
# BUILD/threads-started.txt), which test.sh empties before CTest. Prints
#   unmarked FILE   starts threads, not marked: mark it (exit status 1)
#   idle FILE       marked, but no test of it started a thread in this run
#                   (a note: the marking may be too wide, or its tests did not run)
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 BUILD [REPORT]" >&2; exit 2; }
build=$(cd "$1" && pwd)
report=${2:-$build/threads-started.txt}
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
marked=$build/threaded-test-files.txt
[ -f "$marked" ] || { echo "threaded-files-check: no $marked (configure BUILD again)" >&2; exit 2; }
[ -s "$report" ] || { echo "threaded-files-check: no test noted a thread in $report (did the sanitized tests run?)" >&2; exit 2; }

# The compiler names a file as it was given: absolute, or (ccache's base
# folder) relative to the build's top folder, where Ninja compiles.
started=$(while read -r f; do
    case $f in /*) ;; *) f=$(realpath -m "$build/$f") ;; esac
    echo "${f#"$source/"}"
  done < "$report" | sort -u)
status=0
while read -r f; do
  [ -n "$f" ] || continue
  echo "unmarked $f"
  status=1
done < <(comm -23 <(echo "$started") <(sort -u "$marked"))
while read -r f; do
  [ -n "$f" ] && echo "idle $f"
done < <(comm -13 <(echo "$started") <(sort -u "$marked"))
if [ $status = 0 ]; then
  echo "threaded-files-check: all $(echo "$started" | grep -c .) test files that started threads are marked THREADED"
else
  echo "threaded-files-check: mark each unmarked file in its folder's vw_tests(... THREADED ...), so that the ThreadSanitizer build checks it for races"
fi
exit $status
