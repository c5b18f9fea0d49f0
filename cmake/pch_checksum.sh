#!/usr/bin/env bash
# pch_checksum.sh PCH DEPFILE COMPILE_COMMANDS BUILD_DIR DEPFILE_BASE
# Writes PCH.sum, what ccache hashes in place of the precompiled header itself
# (its setting pch_external_checksum): the header's bytes hold the folder it was
# made in, so two clones of the same code would never share a cached compile.
# The sum covers what the header is made of instead: the compiler, its
# command (from COMPILE_COMMANDS, the build's compile_commands.json, whatever
# the generator; the build folder taken out) and every file it read.
set -euo pipefail
pch=$1 depfile=$2 commands=$3 bindir=$4 depbase=$5
# The command that made it: CMake writes each entry's "command" before its "file".
command=$(awk -v src="${pch%.pch}.cxx" 'index($0, "\"command\":") { c = $0 }
  index($0, "\"file\": \"" src "\"") { print c }' "$commands" 2>/dev/null || true)
# Without the list of what it read (Ninja deletes it once read, unless run
# with -d keepdepfile, as test.sh does) or the command, no sum: ccache then
# hashes the header itself, which is right, only never shared between clones.
if [ ! -f "$depfile" ] || [ -z "$command" ]; then
  rm -f "$pch.sum"
  exit 0
fi
# The depfile's names, one a line (it wraps them with backslashes); relative
# ones are in DEPFILE_BASE (the folder the compiler ran in).
files=$(sed -e '1s/^[^:]*://' -e 's/\\$//' "$depfile" | tr ' ' '\n' | sed '/^$/d' | while read -r f; do
  case $f in /*) ;; *) f=$depbase/$f ;; esac
  printf '%s\n' "$f"
done)
{
  "${CXX:-clang++}" --version 2>/dev/null | head -n 1 || true
  echo "${command//$bindir/@}"
  # Each file's sum and name (without the build folder), from one program:
  # a few hundred headers, where a program a file took seconds.
  printf '%s\n' "$files" | xargs -d '\n' sha256sum | while read -r sum f; do
    echo "$sum ${f#"$bindir"}"
  done
} | sha256sum | cut -d' ' -f1 > "$pch.sum.tmp"
mv "$pch.sum.tmp" "$pch.sum"
