#!/usr/bin/env bash
# CPU seconds per wall second of the program at rest: the built-in shader shown with
# the settings a fresh config gives, under an X server of its own (Xvfb), the
# figure sampled from /proc after a warm-up. Rounds are separate runs; the median
# is printed last, with the load average beside each round, as the machine may be
# shared. Per-thread figures (by thread name) show where the time goes.
#   rest_cpu.sh LUMIVEX [SECONDS] [ROUNDS]
set -euo pipefail
prog=$(realpath "$1")
seconds=${2:-10}
rounds=${3:-3}
warmup=3
hz=$(getconf CLK_TCK)
dir=$(dirname "$prog")

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
thread_ticks() {
  for t in /proc/"$1"/task/*; do
    printf '%s %s\n' "$(cat "$t/comm")" "$(awk '{ print $14 + $15 }' "$t/stat")"
  done | awk '{ s[$1] += $2; n[$1]++ } END { for (k in s) print k, n[k], s[k] }' | sort
}

results=()
for round in $(seq "$rounds"); do
  rm -f "$dir/config.lua"
  exec 3< <(Xvfb -displayfd 1 -screen 0 1280x720x24 -nolisten tcp 2>/dev/null & echo "pid $!")
  read -r _ xvfb <&3
  read -r display <&3
  DISPLAY=":$display" SDL_AUDIODRIVER=dummy "$prog" >/dev/null 2>&1 &
  pid=$!
  sleep "$warmup"
  before=$(thread_ticks "$pid")
  t0=$(ticks "$pid")
  w0=$(date +%s.%N)
  sleep "$seconds"
  t1=$(ticks "$pid")
  w1=$(date +%s.%N)
  after=$(thread_ticks "$pid")
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  exec 3<&-
  cpu=$(awk -v a="$t0" -v b="$t1" -v w0="$w0" -v w1="$w1" -v hz="$hz" \
    'BEGIN { printf "%.3f", (b - a) / hz / (w1 - w0) }')
  results+=("$cpu")
  echo "round $round: $cpu CPU s per wall s (load $load)"
  join <(echo "$before") <(echo "$after") |
    awk -v s="$seconds" -v hz="$hz" '{ printf "  %-16s threads %d: %.3f\n", $1, $4, ($5 - $3) / hz / s }'
done
rm -f "$dir/config.lua"
printf '%s\n' "${results[@]}" | sort -n | awk '{ v[NR] = $1 } END { print "median:", v[int((NR + 1) / 2)] }'
