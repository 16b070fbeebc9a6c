#!/usr/bin/env bash
# Runs the GCC Release tree's program and timing tests twice each (stopping at
# the first failure) while 2 x nproc busy loops load the machine: the tests
# wait on state, so a busy machine only makes them slower. Builds the tree
# first (scripts/build.sh build); the busy loops end with the script.
#
#   scripts/stress_tests.sh                 # every program and timing test
#   scripts/stress_tests.sh -R controls     # more ctest options: a subset
#
# LUMIVEX_TEST_TIME_SCALE (default 3 here) scales the tests' deadlines;
# LUMIVEX_PROGRAM_JOBS (default half the cores) is how many run at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_WERROR=ON

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export LUMIVEX_TEST_TIME_SCALE=${LUMIVEX_TEST_TIME_SCALE:-3}
cores=$(nproc)
jobs=${LUMIVEX_PROGRAM_JOBS:-$(((cores + 1) / 2))}

busy=()
stop_busy() {
  ((${#busy[@]})) && kill "${busy[@]}" 2>/dev/null
  wait 2>/dev/null || true
}
trap stop_busy EXIT
for _ in $(seq $((2 * cores))); do
  bash -c 'while :; do :; done' &
  busy+=($!)
done
echo "stress: ${#busy[@]} busy loops on $cores cores, $jobs tests at a time," \
  "deadlines x$LUMIVEX_TEST_TIME_SCALE"

start=$SECONDS
status=0
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" -L 'program|timing' \
  --repeat until-fail:2 "$@" || status=$?
echo "stress: $((SECONDS - start)) s, load average $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
