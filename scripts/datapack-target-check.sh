#!/usr/bin/env bash
# datapack-target-check.sh BUILD
# Whether the build target `datapack` makes the data package (gamedata/data.dat)
# in BUILD, as bench/README.md and bench/serverload.sh rely on. With Ninja a
# target and a program of one name meet: CMake aliases a program by its file
# name too, and the first of the two defined takes the name.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BUILD" >&2; exit 2; }
build=$1
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")
make_program=$(sed -n 's/^CMAKE_MAKE_PROGRAM:FILEPATH=//p' "$build/CMakeCache.txt")
case $generator in
  Ninja*)
    # Every command the target runs, made or not: the packer's names the package.
    # The listing is read whole before it is searched: it is longer than a pipe
    # holds, and a search that stopped at its match would leave Ninja to die
    # of SIGPIPE, which pipefail takes for a failed check.
    commands=$("$make_program" -C "$build" -t commands datapack) &&
      grep -q 'gamedata/data\.dat' <<< "$commands" ;;
  *Makefiles)
    # The target's own rules name the package.
    grep -q '^datapack:' "$build/Makefile" &&
      grep -q 'gamedata/data\.dat' "$build/tools/datapack/CMakeFiles/datapack.dir/build.make" ;;
  *) echo "datapack-target-check: generator $generator not known" >&2; exit 2 ;;
esac || { echo "datapack-target-check: the target datapack does not make gamedata/data.dat ($generator)" >&2; exit 1; }
echo "datapack-target-check: the target datapack makes gamedata/data.dat ($generator)"
