#!/usr/bin/env bash
# The OpenMP barrier wait policy side by side: the pass kernel at all threads under each
# policy, with the machine as it is and with busy threads of the bench's own on every
# core, rounds interleaved so that every policy sees the same machine. The OpenMP runtime
# reads the policy as it loads, so each policy is a process of its own.
#   wait_policy.sh BENCH_SHADER [ROUNDS] [FILTER]
# Prints one line per benchmark and run: round, busy threads, policy, benchmark, the
# kernel's and the fair limit's median frame times.
set -euo pipefail
bench=$1
rounds=${2:-3}
filter=${3:-'PassVsLimit/shader:(0|2)/size:0/threads:0/schedule:(0|2)/'}
busy=$(nproc)
policies=("unset" "GOMP_SPINCOUNT=0" "GOMP_SPINCOUNT=1000" "GOMP_SPINCOUNT=10000"
  "GOMP_SPINCOUNT=100000" "OMP_WAIT_POLICY=active")
for round in $(seq "$rounds"); do
  for load in 0 "$busy"; do
    for policy in "${policies[@]}"; do
      vars=(-u OMP_WAIT_POLICY -u GOMP_SPINCOUNT "LUMIVEX_BENCH_BUSY=$load")
      [ "$policy" != unset ] && vars+=("$policy")
      env "${vars[@]}" "$bench" --benchmark_filter="$filter" --benchmark_format=csv 2>/dev/null |
        awk -F, -v l="$load" -v p="$policy" -v r="$round" \
          '/^"BM_/ { gsub(/"/, "", $1); sub(/\/min_time.*/, "", $1); print r, "busy=" l, p, $1, "ms=" $13, "fair_ms=" $12 }'
    done
  done
done
