#!/usr/bin/env bash
# threaded-test-files.sh BUILD [PROGRAM...]
# Which test files start threads, against the files the CMakeLists mark
# THREADED (BUILD/threaded-test-files.txt): the ThreadSanitizer build compiles
# and runs only those, so a file whose tests start threads and is not marked
# is never checked for races. Run it when tests that start threads are added.
# Runs test programs of BUILD (a build made by test.sh; by default those of
# the folders that mark files: see below; or the PROGRAMs named) under strace,
# takes each test that created a thread to the file gtest says it is in, and
# prints
#   unmarked FILE   starts threads, not marked: mark it (exit status 1)
#   idle FILE       marked, starts none (a thread of a library it no longer
#                   uses, or the file changed): the list may be too long
# or, when none is unmarked, "threaded-test-files: all N files whose tests
# start threads are marked". The drawing tests need an X server: DISPLAY must
# name one (xvfb-run); the score server's storage tests get a throwaway
# PostgreSQL cluster. Needs strace.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 BUILD [PROGRAM...]" >&2; exit 2; }
build=$(cd "$1" && pwd)
shift
root=$(cd "$(dirname "$0")/.." && pwd)
# The checkout BUILD was made from: gtest names files by their full path.
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
command -v strace > /dev/null || { echo "threaded-test-files: needs strace (apt-get install strace)" >&2; exit 2; }
marked=$build/threaded-test-files.txt
[ -f "$marked" ] || { echo "threaded-test-files: no $marked (configure BUILD again)" >&2; exit 2; }
programs=()
for p in "$@"; do programs+=("$(cd "$(dirname "$p")" && pwd)/$(basename "$p")"); done
if [ ${#programs[@]} -eq 0 ]; then
  # The folders that mark files: their unit programs, and their drawing
  # programs where a drawing test is marked (every drawing test starts Mesa's
  # own threads, so the others would all be named).
  while read -r dir; do
    for p in "$build/$dir"/*_tests; do
      # Not the end-to-end programs (they start the game; no ThreadSanitizer
      # build makes them) nor that build's own.
      case $p in *e2etests | *journeytests | *_threaded_tests) continue ;; esac
      [ -x "$p" ] && programs+=("$p")
    done
    if grep -q "^$dir/[^/]*_gltest\.cpp$" "$marked"; then
      for p in "$build/$dir"/*_gltests; do [ -x "$p" ] && programs+=("$p"); done
    fi
  done < <(xargs -n 1 dirname < "$marked" | sort -u)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
found=$work/found
: > "$found"
for p in "${programs[@]}"; do
  pg=()
  [ "$(basename "$p")" = server_tests ] && pg=("$root/scripts/with-test-postgres.sh")
  # The leak check cannot run under a tracer; the tests' verdicts do not matter here.
  ASAN_OPTIONS=detect_leaks=0 "${pg[@]}" strace -f -qq -e signal=none -e trace=clone,clone3,write -s 400 \
    -o "$work/trace" "$p" --gtest_output="json:$work/tests.json" > /dev/null 2>&1 || true
  [ -f "$work/tests.json" ] || { echo "threaded-test-files: $p wrote no test list" >&2; exit 1; }
  # Test name -> file, from gtest's report: each test's "name", then its
  # "file", then its suite ("classname"), one a line; JSON escapes slashes.
  awk -F'"' '{ gsub(/\\\//, "/", $4) } $2 == "name" { name = $4 } $2 == "file" { file = $4 }
    $2 == "classname" { print $4 "." name "\t" file }' "$work/tests.json" > "$work/files"
  # The tests during which a thread was started; a suite's shared set-up
  # (before its first test) counts for the suite ("Suite." matches its tests).
  awk 'match($0, /write\(1, "\[ RUN      \] [^\\"]+/) { t = substr($0, RSTART + 23, RLENGTH - 23) }
    match($0, /write\(1, "\[----------\] [0-9]+ tests? from [^ \\"]+/) {
      n = split(substr($0, RSTART, RLENGTH), w, " "); t = w[n] "." }
    /clone3?\(/ && /CLONE_THREAD/ && t != "" { print t }' "$work/trace" | sort -u > "$work/threaded"
  awk -F'\t' 'NR == FNR { threaded[$1] = 1; next }
    ($1 in threaded) || (substr($1, 1, index($1, ".")) in threaded) { print $2 }' \
    "$work/threaded" "$work/files" >> "$found"
  rm -f "$work/tests.json"
done

status=0
sort -u "$found" | sed "s|^$source/||" > "$work/starting"
sort -u "$marked" > "$work/marked"
while read -r f; do echo "unmarked $f"; status=1; done < <(comm -23 "$work/starting" "$work/marked")
# Only files of the programs looked at can be idle.
while read -r f; do
  for p in "${programs[@]}"; do
    [ "$(dirname "$f")" = "$(dirname "${p#"$build/"}")" ] && { echo "idle $f"; break; }
  done
done < <(comm -13 "$work/starting" "$work/marked")
[ $status = 0 ] && echo "threaded-test-files: all $(wc -l < "$work/starting") files whose tests start threads are marked"
exit $status
