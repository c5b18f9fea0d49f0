#!/usr/bin/env bash
# timeout_check_cases.sh CHECK
# cmake/test_timeouts_check.cmake on small CTest lists of its own: it must fail,
# naming the test, for any test whose TIMEOUT is above the limit, wherever the
# test was added (a folder below too), and pass those at the limit or without one.
set -u
check=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failed=0
# case BUILD-FOLDER WANTED-STATUS [TEXT THE OUTPUT MUST HOLD]
case_of() {
  local out got
  out=$(cmake -DBUILD="$1" -DLIMIT=600 -P "$check" 2>&1)
  got=$?
  if { [ "$2" = 0 ] && [ "$got" != 0 ]; } || { [ "$2" != 0 ] && [ "$got" = 0 ]; } ||
     { [ $# -gt 2 ] && ! grep -qF -- "$3" <<< "$out"; }; then
    echo "$(basename "$1"): exit $got, expected $([ "$2" = 0 ] && echo 0 || echo 'a failure')${3:+ naming \"$3\"}: $out"
    failed=1
  fi
}
# tests FOLDER LINE...: a CTest list of the lines given, as CMake writes it.
tests() {
  local folder=$dir/$1
  shift
  mkdir -p "$folder"
  printf '%s\n' "$@" > "$folder/CTestTestfile.cmake"
}

tests none 'add_test(plain "/bin/true")'
case_of "$dir/none" 0

tests at 'add_test(plain "/bin/true")' 'add_test(at "/bin/true")' 'set_tests_properties(at PROPERTIES TIMEOUT "600")'
case_of "$dir/at" 0

tests above 'add_test(at "/bin/true")' 'set_tests_properties(at PROPERTIES TIMEOUT "600")' \
  'add_test(long "/bin/true")' 'set_tests_properties(long PROPERTIES LABELS "unit" TIMEOUT "601")'
case_of "$dir/above" 1 'long (601'

tests below 'add_test(plain "/bin/true")' 'subdirs("sub")'
tests below/sub 'add_test(deep "/bin/true")' 'set_tests_properties(deep PROPERTIES TIMEOUT "1500")'
case_of "$dir/below" 1 'deep (1500'

case_of "$dir/nowhere" 1 'could not list'
exit "$failed"
