#!/usr/bin/env bash
# Sets up the machine, checks the formatting, then builds and runs the whole
# test suite four times: GCC Release, clang Release, GCC under AddressSanitizer
# and UndefinedBehaviorSanitizer, and GCC under ThreadSanitizer. Every tree is
# built with warnings as errors. Last, the fuzz targets run for a bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
jobs=$(nproc)
# The whole-program tests (label "program") each run the program on every core
# under an X server of their own: they run after the others, fewer at a time.
program_jobs=${LUMIVEX_PROGRAM_JOBS:-$(((jobs + 1) / 2))}
# Tests wait on state up to deadlines scaled by this factor (1 unless the
# caller raised it); the sanitizer trees run several times slower and raise it
# further.
scale=${LUMIVEX_TEST_TIME_SCALE:-1}
# The LLVM release whose OpenMP runtime and race-check tool setup.sh installs.
llvm=/usr/lib/llvm-14

# Runs one tree's tests: the unit tests on every core, then the program tests.
# Extra NAME=value words go to the environment of both.
run_tests() {
  local dir=$1 tree_scale
  tree_scale=$(awk "BEGIN { print $scale * $2 }")
  shift 2
  env LUMIVEX_TEST_TIME_SCALE="$tree_scale" "$@" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -LE program
  env LUMIVEX_TEST_TIME_SCALE="$tree_scale" "$@" \
    ctest --test-dir "$dir" --output-on-failure -j "$program_jobs" -L program
}

# A sanitizer tree takes several GB (AddressSanitizer's the most, about 6). On
# a CI machine each tree goes once its tests passed, so only one is on disk at
# a time; elsewhere they stay for the next run to build on.
drop_tree() {
  if [ "${CI:-}" = true ]; then
    rm -rf "$1"
  fi
}

step_start=$SECONDS
step() {
  if [ -n "${step_name:-}" ]; then
    echo "== $step_name: $((SECONDS - step_start)) s"
  fi
  step_name=$1
  step_start=$SECONDS
  [ -z "$step_name" ] || echo "== $step_name ($(df -h --output=avail "$root" | tail -n 1 | tr -d ' ') free on disk)"
}

step "format check"
git -C "$root" ls-files -z -- 'src/*' 'tests/*' 'bench/*' |
  grep -z -E '\.(c|h|cpp|hpp)$' |
  (cd "$root" && xargs -0 clang-format --dry-run --Werror)

step "tests (GCC release)"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_WERROR=ON
run_tests "$root/build" 1
drop_tree "$root/build"

step "tests (clang release)"
# The benchmarks are built by the GCC tree; the second compiler checks the
# program and its tests.
CC=clang-14 CXX=clang++-14 "$root/scripts/build.sh" "$root/build-clang" \
  -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_BENCH=OFF -DLUMIVEX_WERROR=ON
run_tests "$root/build-clang" 1
drop_tree "$root/build-clang"

step "tests (address + undefined behaviour sanitizers)"
"$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug \
  -DLUMIVEX_SANITIZE=address,undefined,float-cast-overflow -DLUMIVEX_BENCH=OFF \
  -DLUMIVEX_WERROR=ON
run_tests "$root/build-asan" 2 ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1
drop_tree "$root/build-asan"

# GCC's own OpenMP runtime is not built with TSan and its barriers look like
# races. LLVM's runtime serves the same GOMP entry points GCC emits, and its
# Archer tool tells TSan about every OpenMP barrier, task and lock; races inside
# the uninstrumented runtime itself are left out, ours are all still reported.
step "tests (thread sanitizer)"
"$root/scripts/build.sh" "$root/build-tsan" -DCMAKE_BUILD_TYPE=Debug \
  -DLUMIVEX_SANITIZE=thread -DLUMIVEX_BENCH=OFF -DLUMIVEX_WERROR=ON \
  "-DOpenMP_C_LIB_NAMES=omp;pthread" "-DOpenMP_CXX_LIB_NAMES=omp;pthread" \
  -DOpenMP_omp_LIBRARY="$llvm/lib/libomp.so"
# The program itself must link LLVM's runtime. GCC's may still load after it as
# a library's own need (FFmpeg's resampler brings libsoxr, which links it); it
# comes later in the search order and serves none of the program's calls.
needed=$(readelf -d "$root/build-tsan/lumivex" | grep NEEDED)
if grep -q libgomp <<<"$needed" || ! grep -q libomp <<<"$needed"; then
  echo "the ThreadSanitizer tree links GCC's OpenMP runtime" >&2
  exit 1
fi
run_tests "$root/build-tsan" 3 OMP_TOOL_LIBRARIES="$llvm/lib/libarcher.so" \
  TSAN_OPTIONS=halt_on_error=1:ignore_noninstrumented_modules=1
drop_tree "$root/build-tsan"

# libFuzzer on the readers of outside bytes, each for a fixed time from its
# committed seeds plus what earlier runs kept in the tree. A crash leaves its
# input in build-fuzz/crashes/ and fails the script.
step "fuzz (bounded)"
fuzz="$root/build-fuzz"
CC=clang-14 CXX=clang++-14 "$root/scripts/build.sh" "$fuzz" -DCMAKE_BUILD_TYPE=Debug \
  -DLUMIVEX_SANITIZE=address,undefined -DLUMIVEX_FUZZ=ON -DLUMIVEX_BENCH=OFF \
  -DLUMIVEX_WERROR=ON --target fuzz_bin_volume --target fuzz_download_name --target fuzz_files \
  --target fuzz_image
for target in fuzz_bin_volume fuzz_download_name fuzz_files fuzz_image; do
  mkdir -p "$fuzz/corpus/$target" "$fuzz/crashes"
  if ! "$fuzz/tests/fuzz/$target" -max_total_time=20 -rss_limit_mb=2048 \
    -artifact_prefix="$fuzz/crashes/$target-" \
    "$fuzz/corpus/$target" "$root/tests/fuzz/corpus/$target" >"$fuzz/$target.log" 2>&1; then
    tail -n 60 "$fuzz/$target.log" >&2
    exit 1
  fi
  echo "$target: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$fuzz/$target.log")"
done

step ""
