#!/usr/bin/env bash
# serverload.sh [--build DIR] [--seconds S] [--clients LIST] [--requests N]
#               [--login-every N] [--attacks [--only WAY]] [--setups LIST]
# The score server under load, side by side: one and two instances of
# vaultwing-server on one SQLite file, then on one PostgreSQL database (a
# throwaway cluster, scripts/with-test-postgres.sh), each loaded by
# serverload_bench at each number of clients. Everything listens and connects
# on 127.0.0.1 only; each stage ends after S seconds or N requests. Prints one
# table per operation (requests/s, p50 and p99 in ms); the raw figures stay in
# the CSV it names. --setups picks among sqlite1, sqlite2, pg1 and pg2 (all by
# default); --attacks runs each stage again with serverattack_bench's attacks
# beside it (every way at once, from 40 addresses; with --only WAY, that way
# alone, as serverattack_bench names it). Pin the whole run to fewer
# processors with taskset:
#   taskset -c 0,1 bench/serverload.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${VW_TEST_POSTGRES:-}" ]; then exec scripts/with-test-postgres.sh "$0" "$@"; fi

build=build-release seconds=15 clients=1,8,32 requests=20000 login_every=0 attacks=0 setups=sqlite1,sqlite2,pg1,pg2
only=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --clients) clients=$2; shift 2 ;;
    --requests) requests=$2; shift 2 ;;
    --login-every) login_every=$2; shift 2 ;;
    --attacks) attacks=1; shift ;;
    --setups) setups=$2; shift 2 ;;
    --only) only=(--only "$2"); shift 2 ;;
    *) echo "usage: $0 [--build DIR] [--seconds S] [--clients LIST] [--requests N] [--login-every N] [--attacks [--only WAY]] [--setups LIST]" >&2; exit 2 ;;
  esac
done
server=$build/server/vaultwing-server
load=$build/bench/serverload_bench
attack=$build/bench/serverattack_bench
package=$build/gamedata/data.dat
for f in "$server" "$load" "$attack" "$package"; do
  [ -e "$f" ] || { echo "serverload: $f is missing (cmake --build $build --target vaultwing-server serverload_bench serverattack_bench datapack)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vw-load.XXXXXX")
csv=${CSV:-$work/figures.csv}
pids=()
stop_servers() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}
trap 'stop_servers; [ -n "${CSV:-}" ] || echo "(figures were in $csv, now removed)"; rm -rf "$work"' EXIT

# start NAME DATABASE: one instance; its port in $port.
start() {
  local name=$1 database=$2
  mkdir -p "$work/$name"
  # Every client comes from 127.0.0.1: lift the per-address limits on accounts
  # and on verification.
  printf '[Accounts]\nperaddressperhour=1000000\n[Replays]\nverifyminutesperaddressperhour=1000000\n' \
    > "$work/$name/server.ini"
  "$server" --bind 127.0.0.1 --port 0 --data "$work/$name" --levels-package "$package" \
    --database "$database" > "$work/$name.log" 2>&1 &
  pids+=($!)
  port=
  for _ in $(seq 1 600); do
    port=$(sed -n 's/.* listening on 127.0.0.1 port \([0-9]*\).*/\1/p' "$work/$name.log")
    [ -n "$port" ] && return 0
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/$name.log" >&2
  echo "serverload: $name did not start" >&2
  exit 1
}

# run LABEL DATABASE INSTANCES [attacks]
run() {
  local label=$1 database=$2 n=$3 with=${4:-} ports= attacker=
  for i in $(seq 1 "$n"); do
    start "$(echo "$label" | tr -c 'a-zA-Z0-9\n' '-')-$i" "$database"
    ports=${ports:+$ports,}$port
  done
  if [ -n "$with" ]; then
    label="$label + attacks"
    # The attacks last as long as every stage of the load together, and the
    # minute its slowest requests (logins) may take past a stage's end.
    "$attack" --beside "$ports" --seconds $(( (seconds + 60) * $(echo "$clients" | tr ',' '\n' | wc -l) )) \
      ${only[@]+"${only[@]}"} > "$work/attack.txt" 2>&1 &
    attacker=$!
    # The load starts once the attacks have (their account made, their runs played).
    for _ in $(seq 1 1800); do
      grep -q "attacking from" "$work/attack.txt" && break
      kill -0 "$attacker" 2>/dev/null || break
      sleep 0.1
    done
  fi
  "$load" --port "$ports" --clients "$clients" --seconds "$seconds" --requests "$requests" \
    --login-every "$login_every" --label "$label" --csv "$csv" || echo "serverload: $label had failed requests (see its errors column)" >&2
  if [ -n "$attacker" ]; then
    # The load is over: so are the attacks.
    kill -TERM "$attacker" 2>/dev/null || true
    wait "$attacker" 2>/dev/null || true
    grep -q "attacking from" "$work/attack.txt" || echo "serverload: $label: the attacks could not start (below)" >&2
    sed "s/^/  $label: /" "$work/attack.txt"
  fi
  for p in "${pids[@]}"; do
    echo "  $label: server $p peak memory $(sed -n 's/^VmHWM:[[:space:]]*//p' /proc/$p/status)"
  done
  stop_servers
}

# Both, when --attacks is given.
runs() {
  run "$@"
  if [ "$attacks" = 1 ]; then run "$@" attacks; fi
}

pg_database() {
  psql -X -q "$VW_TEST_POSTGRES" -c "CREATE DATABASE $1" >/dev/null
  echo "${VW_TEST_POSTGRES%/*}/$1"
}

echo "serverload: $(nproc) processors for this run ($(nproc --all) in the machine), load $(cut -d' ' -f1-3 /proc/loadavg)"
case ",$setups," in *,sqlite1,*) runs "SQLite x1" "sqlite:$work/one.sqlite" 1 ;; esac
case ",$setups," in *,sqlite2,*) runs "SQLite x2" "sqlite:$work/two.sqlite" 2 ;; esac
case ",$setups," in *,pg1,*) runs "PostgreSQL x1" "$(pg_database load_one)" 1 ;; esac
case ",$setups," in *,pg2,*) runs "PostgreSQL x2" "$(pg_database load_two)" 2 ;; esac

# One table per operation: a row per number of clients, a column per store
# and instance count, each "req/s, p50, p99".
awk -F, '
  { key = $4 SUBSEP $3; if (!($1 in seen)) { seen[$1] = 1; labels[++nl] = $1 }
    if (!(($4) in op)) { op[$4] = 1; ops[++no] = $4 }
    if (!(($3) in cl)) { cl[$3] = 1; cls[++nc] = $3 }
    cell[$1, key] = sprintf($6 < 10 ? "%.1f / %.1f / %.1f%s" : "%.0f / %.1f / %.1f%s", $6, $7, $8, ($9 > 0 ? " (" $9 " err)" : "") ($10 > 0 ? " (" $10 " busy)" : "")) }
  END {
    for (o = 1; o <= no; ++o) {
      printf "\n%s: requests/s / p50 ms / p99 ms\n\n| clients |", ops[o]
      for (l = 1; l <= nl; ++l) printf " %s |", labels[l]
      printf "\n|---|"; for (l = 1; l <= nl; ++l) printf "---|"; printf "\n"
      for (c = 1; c <= nc; ++c) {
        printf "| %s |", cls[c]
        for (l = 1; l <= nl; ++l) { v = cell[labels[l], ops[o] SUBSEP cls[c]]; printf " %s |", v == "" ? "-" : v }
        printf "\n"
      }
    }
  }' "$csv"
