#!/usr/bin/env bash
# The real program's frame rate beside the frame thread's alone, on the very library the
# program compiled. A cell is a reference shader (whole_program_shaders/: gradient, noise,
# raymarch) on 1 or all threads, with the program shown under an X server of its own
# (Xvfb) or on SDL's dummy video driver. The program runs with its GUI from config.lua:
# 800x450, vsync off, at most 1000 frames/s, static schedule. The shader's first pixel
# logs iFrame and a CLOCK_MONOTONIC stamp once a frame; the program's rate is taken from
# that log over SECONDS after a warm-up. Beside it bench_frame_alone runs the library the
# program compiled, with the same config.lua and the same start-up, for as long.
# Both run in a private copy of the program's folder (the executables copied, what they
# read linked), so the build's own config.lua is left alone. Rounds are program/alone
# pairs in random order, pair order random too; the table gives medians (the ratio is
# the median of the pairs' ratios) and the 1-minute load average of the cell's rounds.
#   whole_program.sh BUILD_DIR [SECONDS] [ROUNDS]
# BUILD_DIR holds lumivex and bench/bench_frame_alone (target bench_frame_alone).
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-5}
rounds=${3:-3}
warmup=2
shaders=(gradient noise raymarch)
procs=$(nproc)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/program_lib.sh"

work=$(mktemp -d /tmp/lx_whole_program_XXXXXX)
pid=
xvfb=
finish() {
  [ -z "$pid" ] || stop "$pid"
  [ -z "$xvfb" ] || stop "$xvfb"
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

program_folder "$work" "$build"
cp "$build/bench/bench_frame_alone" "$work/"
cp "$here"/whole_program_shaders/* "$here/shader_bench_shaders.c" "$work/"
mkdir "$work/data" "$work/results"

exec 3< <(Xvfb -displayfd 1 -screen 0 1280x720x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
read -r display <&3

write_config() { # threads
  bench_config "$work/config.lua" "$1"
  echo 'shader_omp_schedule = "static"' >>"$work/config.lua"
}

# Runs a command in the folder with the environment both runs share; output to $out.
start() { # out, env words and command...
  local out=$1
  shift
  (cd "$work" && exec env -u DISPLAY -u LX_SHADER_THREADS XDG_DATA_HOME="$work/data" \
    SDL_AUDIODRIVER=dummy "$@") </dev/null >"$out" 2>&1 &
  pid=$!
}

failed() { # what, output file
  echo "$1 failed; its output ends:" >&2
  tail -n 20 "$2" >&2
  exit 1
}

# The program on shader $1 with video $2 (xvfb, dummy) until its log spans warm-up and
# SECONDS; its frames per second there into $fps. Compiles $1.so on the way.
program_fps() {
  local log="$work/frames.log" video=(SDL_VIDEODRIVER=dummy)
  [ "$2" = dummy ] || video=(DISPLAY=":$display" SDL_VIDEODRIVER=x11)
  rm -f "$log"
  start "$work/program.txt" "${video[@]}" LX_BENCH_LOG="$log" ./lumivex "$1.c"
  for _ in $(seq 1200); do # start-up and compile: 120 s at most
    [ -s "$log" ] && break
    kill -0 "$pid" 2>/dev/null || failed "lumivex $1.c" "$work/program.txt"
    sleep 0.1
  done
  [ -s "$log" ] || failed "lumivex $1.c (no frame in 120 s)" "$work/program.txt"
  sleep "$(awk -v a="$warmup" -v b="$seconds" 'BEGIN { print a + b + 0.5 }')"
  kill -0 "$pid" 2>/dev/null || failed "lumivex $1.c (ended early)" "$work/program.txt"
  stop "$pid"
  pid=
  fps=$(awk -v skip="$warmup" -v len="$seconds" '
    NR == 1 { t0 = $2 }
    $2 >= t0 + skip && $2 <= t0 + skip + len {
      if ($3 != 800 || $4 != 450) { print "size " $3 "x" $4 > "/dev/stderr"; exit 1 }
      if (!n++) { f0 = $1; s0 = $2 }
      f1 = $1; s1 = $2
    }
    END { if (n < 2) exit 1; printf "%.2f\n", (f1 - f0) / (s1 - s0) }' "$log") ||
    failed "the frame log of $1" "$work/program.txt"
}

alone_fps() { # shader; its frames per second into $fps
  start "$work/alone.txt" SDL_VIDEODRIVER=dummy LX_BENCH_LOG="$work/alone.log" \
    ./bench_frame_alone "$1.so" "$seconds" "$warmup"
  wait "$pid" || failed "bench_frame_alone $1.so" "$work/alone.txt"
  pid=
  fps=$(awk '$1 == "fps" { print $2; found = 1 } END { exit !found }' "$work/alone.txt") ||
    failed "bench_frame_alone $1.so" "$work/alone.txt"
}

echo "load before: $(cat /proc/loadavg); $procs processors; ${seconds} s after ${warmup} s, $rounds rounds"
# Every library compiled once by the program before any alone run needs it.
write_config 1
for s in "${shaders[@]}"; do program_fps "$s" dummy; done

for r in $(seq "$rounds"); do
  for s in "${shaders[@]}"; do
    for t in 1 "$procs"; do
      for v in xvfb dummy; do echo "$s $t $v"; done
    done
  done
done | shuf >"$work/order"
while read -r s t v; do
  cell="$s/$t/$v"
  write_config "$t"
  if ((RANDOM % 2)); then
    program_fps "$s" "$v" && p=$fps
    alone_fps "$s" && a=$fps
  else
    alone_fps "$s" && a=$fps
    program_fps "$s" "$v" && p=$fps
  fi
  load=$(cut -d' ' -f1 /proc/loadavg)
  echo "$p $a $(awk -v p="$p" -v a="$a" 'BEGIN { printf "%.3f", p / a }') $load" \
    >>"$work/results/${cell//\//_}"
  echo "$cell: program $p alone $a (load $load)"
done <"$work/order"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf '\n%-22s %10s %10s %8s %6s\n' cell program alone ratio load
for s in "${shaders[@]}"; do
  for t in 1 "$procs"; do
    for v in xvfb dummy; do
      f="$work/results/${s}_${t}_$v"
      printf '%-22s %10s %10s %8s %6s\n' "$s/$t/$v" "$(cut -d' ' -f1 "$f" | median)" \
        "$(cut -d' ' -f2 "$f" | median)" "$(cut -d' ' -f3 "$f" | median)" \
        "$(cut -d' ' -f4 "$f" | median)"
    done
  done
done
echo "load after: $(cat /proc/loadavg)"
