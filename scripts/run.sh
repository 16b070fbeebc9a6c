#!/usr/bin/env bash
# Sets up the machine, builds the program in build/ with the folders it uses at
# run time (not the tests and benchmarks), and runs it with the arguments given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release --target lumivex
exec "$root/build/lumivex" "$@"
