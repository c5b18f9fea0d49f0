#!/usr/bin/env bash
# run_fuzz.sh TARGET SEED_DIR SECONDS
# Replays every seed (regression check), then fuzzes with new finds kept in a
# scratch folder so the repository's seeds never change during a test run.
# A crashing input is kept in the current folder (the build's fuzz folder).
set -uo pipefail
target=$1 seeds=$2 seconds=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dirs=("$work")
if [ -d "$seeds" ] && [ -n "$(ls -A "$seeds")" ]; then
  "$target" -runs=0 -rss_limit_mb=2048 "$seeds" > "$work.log" 2>&1 || { tail -n 40 "$work.log"; rm -f "$work.log"; exit 1; }
  dirs+=("$seeds")
fi
# -rss_limit_mb keeps a hostile length from passing as "just a big allocation".
"$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$PWD/" "${dirs[@]}" > "$work.log" 2>&1
rc=$?
tail -n 30 "$work.log"
rm -f "$work.log"
exit $rc
