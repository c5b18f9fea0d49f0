#!/usr/bin/env bash
# datapack_check_cases.sh CHECK
# scripts/datapack-target-check.sh against a stand-in for Ninja whose listing of
# the target's commands is far longer than a pipe holds (a real one is 66 kB):
# the check must pass wherever in it the packer's command comes, and fail, with
# its own message, only when the command is missing or the target unknown.
set -u
check=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# One process that writes the listing, as Ninja is: a reader that stops early
# leaves it to die of SIGPIPE.
cat > "$dir/fake-ninja" <<'FAKE'
#!/usr/bin/env bash
[ "$FAKE_STATUS" = 0 ] || { echo "ninja: error: unknown target 'datapack'" >&2; exit "$FAKE_STATUS"; }
exec cat "$FAKE_LISTING"
FAKE
chmod +x "$dir/fake-ninja"
printf 'CMAKE_GENERATOR:INTERNAL=Ninja\nCMAKE_MAKE_PROGRAM:FILEPATH=%s\n' "$dir/fake-ninja" > "$dir/CMakeCache.txt"
packer='tools/datapack/datapack_tool media-stage gamedata/data.dat'
# A megabyte of other commands.
filler() { yes 'clang++ -O2 -c src/level/quiblevel.cpp -o src/level/CMakeFiles/vw_level.dir/quiblevel.cpp.o' | head -c 1000000; echo; }

failed=0
# name | where the packer's command is | Ninja's exit status | the check's status
while IFS='|' read -r name where status want; do
  { case $where in
      first) echo "$packer"; filler ;;
      last) filler; echo "$packer" ;;
      none) filler ;;
    esac; } > "$dir/listing"
  out=$(FAKE_LISTING="$dir/listing" FAKE_STATUS=$status "$check" "$dir" 2>&1)
  got=$?
  message=ok
  if [ "$want" = 1 ] && ! grep -q 'does not make gamedata/data.dat' <<< "$out"; then message="no reason given"; fi
  if [ "$got" != "$want" ] || [ "$message" != ok ]; then
    echo "$name: exit $got, expected $want ($message): $out"
    failed=1
  fi
done <<'CASES'
the packer first, a megabyte after it|first|0|0
the packer after a megabyte|last|0|0
no packer in a megabyte|none|0|1
the target unknown|none|1|1
CASES
exit "$failed"
