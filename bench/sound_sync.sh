#!/usr/bin/env bash
# What a user hears on a busy machine: the real program plays a shader's mainSound
# while its frames keep every core busy (about 40 ms a frame at 800x450 on all
# threads) and 2 x nproc busy loops compete for the cores. The shader
# (sound_sync_shaders/tone.c) plays a steady 1 kHz tone on the left and its sound
# time (time / 1000) on the right, and logs "iTime seconds" (CLOCK_MONOTONIC) from
# the first pixel of every frame. SDL's disk driver writes what the device plays to
# out.raw (f32 stereo, 48000 Hz); a poller stamps the file's size every ~2 ms, so
# every sample gets the time it was played at (a block's first sample when it is
# written, the rest 1/48000 s apart, as a device plays it). Over SECONDS after a
# 2 s warm-up:
#   gaps    the share of 5 ms windows of the left channel quieter than RMS 0.05,
#           how many runs of them and the longest (also from the first tone on);
#   offset  sound time heard minus picture time (the last frame's iTime plus the
#           wall time since it started), the medians of the first and last 2 s,
#           the largest |offset| and the slope (least squares, ms per 10 s);
#   device  samples played per second of wall time: SDL's disk driver sleeps a
#           whole 21 ms a period of 21.33, so it runs fast by up to 1.6 %, which
#           the slope takes in; also the slope a 48000/s device would give (the
#           same sound, stretched), and the jumps of the sound time across
#           silence and between samples (sound dropped or made twice; a gap
#           alone delays the sound without a jump).
# --record adds a 10 s live MP4 recording under the same load, its Record button
# pressed with xdotool under Xvfb (no other way starts one): the shader
# (flash_beep.c) flashes on the first frame of each second of iTime and beeps for
# the first 50 ms of each second of sound time; per flash, picture minus sound in
# the file (flash pts less its lateness, minus the nearest beep onset).
#   sound_sync.sh [--record] BUILD_DIR [SECONDS=20]
# SOUND_SYNC_LOOPS sets the number of busy loops (0: the program's own load only).
# The program runs in a private copy of its folder (as whole_program.sh does);
# python3 (stdlib) polls and analyses.
set -euo pipefail
record=0
if [ "${1:-}" = --record ]; then
  record=1
  shift
fi
build=$(realpath "${1:?usage: sound_sync.sh [--record] BUILD_DIR [SECONDS]}")
seconds=${2:-20}
warmup=2
procs=$(nproc)
busy=${SOUND_SYNC_LOOPS:-$((2 * procs))}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/program_lib.sh"

work=$(mktemp -d /tmp/lx_sound_sync_XXXXXX)
pid=
xvfb=
loops=()
unload() {
  for p in "${loops[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${loops[@]}"; do wait "$p" 2>/dev/null || true; done
  loops=()
}
finish() {
  [ -z "$pid" ] || stop "$pid"
  unload
  [ -z "$xvfb" ] || stop "$xvfb"
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM

program_folder "$work" "$build"
cp "$here"/sound_sync_shaders/* "$here/whole_program_shaders/frame_log.h" "$work/"
mkdir "$work/data"
bench_config "$work/config.lua" "$procs"

failed() { # what
  echo "$1 failed; the program's output ends:" >&2
  tail -n 20 "$work/program.txt" >&2
  exit 1
}

# Starts the program on shader $1 with the disk audio driver, video words after it;
# the busy loops just before it.
start() { # shader, env words...
  local shader=$1
  shift
  rm -f "$work/out.raw" "$work/frames.log"
  for _ in $(seq "$busy"); do
    sh -c 'while :; do :; done' &
    loops+=($!)
  done
  (cd "$work" && exec env -u DISPLAY -u LX_SHADER_THREADS XDG_DATA_HOME="$work/data" \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw" LX_BENCH_LOG="$work/frames.log" \
    "$@" ./lumivex "$shader") </dev/null >"$work/program.txt" 2>&1 &
  pid=$!
}

# Waits for the first frame and the first sound (300 s at most: the compile runs
# under the load), then stamps (CLOCK_MONOTONIC, size of out.raw) every ~2 ms
# for warm-up + SECONDS into $work/polls: first line the measured span's bounds.
poll() {
  python3 - "$work" "$warmup" "$seconds" "$pid" <<'EOF'
import array, os, sys, time
work, warmup, seconds, pid = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
raw, log = work + "/out.raw", work + "/frames.log"
now = lambda: time.clock_gettime(time.CLOCK_MONOTONIC)
size = lambda p: os.stat(p).st_size if os.path.exists(p) else 0

def alive():
    try:
        os.kill(pid, 0)
        return True
    except OSError:
        return False

deadline, seen, tone = now() + 300, 0, False
while not (tone and size(log) > 0):
    if now() > deadline or not alive():
        sys.exit("no frame or no sound")
    n = size(raw) // 8 * 8
    if not tone and n > seen:
        with open(raw, "rb") as f:
            f.seek(seen)
            a = array.array("f", f.read(n - seen))
        tone, seen = any(abs(v) > 0.05 for v in a[0::2]), n
    time.sleep(0.002)
start = now() + warmup
polls = []
while (t := now()) < start + seconds:
    polls.append((t, os.stat(raw).st_size))
    time.sleep(0.002)
if not alive():
    sys.exit("the program ended early")
with open(work + "/polls", "w") as f:
    f.write(f"{start} {start + seconds}\n")
    f.writelines(f"{t} {s}\n" for t, s in polls)
EOF
}

analyse() {
  python3 - "$work" <<'EOF'
import array, bisect, statistics, sys
work = sys.argv[1]
RATE, WIN = 48000, 240  # 5 ms windows
with open(work + "/polls") as f:
    start, end = map(float, f.readline().split())
    polls = [(float(t), int(s) // 8) for t, s in (l.split() for l in f)]
a = array.array("f")
with open(work + "/out.raw", "rb") as f:
    a.frombytes(f.read(polls[-1][1] * 8))
left, right = a[0::2], a[1::2]
frames = sorted((float(w), float(t)) for t, w in (l.split() for l in open(work + "/frames.log")))
walls = [w for w, _ in frames]

run = [(t, n) for t, n in polls if t >= start]
t0, i0 = [p for p in polls if p[0] < start][-1] if polls[0][0] < start else run[0]
i1 = run[-1][1]
first_tone = next(i for i, v in enumerate(left) if abs(v) > 0.05)

def gaps(lo, hi):  # share of quiet windows, how many runs of them, the longest (ms)
    quiet, runs, longest, cur = 0, 0, 0, 0
    for w in range(lo, hi - WIN + 1, WIN):
        q = sum(v * v for v in left[w:w + WIN]) / WIN < 0.05 ** 2
        quiet += q
        runs += q and cur == 0
        cur = cur + 1 if q else 0
        longest = max(longest, cur)
    return quiet / max(1, (hi - lo) // WIN), runs, longest * 5

offsets = []  # (wall, sound - picture) in seconds; in a gap the last sound heard
# A block is heard as a device plays it: its first sample when it is written (the
# first poll that sees it), the rest at 48000 a second after that.
block_first, size, seen = 0, 0, 0.0
for t, n in polls:
    if n != size:
        block_first, size, seen = size, n, t
    if t < start:
        continue
    k = bisect.bisect_right(walls, t) - 1
    i = min(size - 1, block_first + int((t - seen) * RATE))
    while i > first_tone and right[i] == 0:
        i -= 1
    if k >= 0:
        offsets.append((t, right[i] * 1000 - (frames[k][1] + t - frames[k][0])))
med = lambda lo, hi: statistics.median(o for t, o in offsets if lo <= t < hi) * 1e3
ts, os_ = [t for t, _ in offsets], [o for _, o in offsets]
mt, mo = statistics.fmean(ts), statistics.fmean(os_)
slope = sum((t - mt) * (o - mo) for t, o in offsets) / sum((t - mt) ** 2 for t in ts)

jumps = []  # steps of the sound time other than one sample, silence skipped
prev = None
for i in range(first_tone, i1):
    if right[i] != 0:
        if prev is not None and abs((right[i] - right[prev]) * 1000 - 1 / RATE) > 5e-4:
            jumps.append((right[i] - right[prev]) * 1000 - 1 / RATE)
        prev = i
span = [w for w in walls if start <= w < end]
steps = [b - a for a, b in zip(span, span[1:])]

g = gaps(i0, i1)
s = gaps(first_tone, i0)
print(f"gaps         {g[0] * 100:.2f} % of {(i1 - i0) / RATE:.1f} s, {g[1]} gaps, longest {g[2]} ms")
print(f"  from tone  {s[0] * 100:.2f} % of the {(i0 - first_tone) / RATE:.1f} s before, {s[1]} gaps, longest {s[2]} ms")
print(f"offset       first 2 s {med(start, start + 2):+.1f} ms, last 2 s {med(end - 2, end):+.1f} ms, "
      f"max |{max(abs(o) for o in os_) * 1e3:.1f}| ms, slope {slope * 1e4:+.1f} ms/10 s")
rate = (i1 - i0) / (run[-1][0] - t0)
print(f"device       {rate:.0f} samples/s (slope at 48000/s {(slope - rate / RATE + 1) * 1e4:+.1f} ms/10 s); "
      f"sound time jumps {len(jumps)}, sum {sum(jumps) * 1e3:+.1f} ms")
print(f"frames       {len(span)} in {end - start:.0f} s, median {statistics.median(steps) * 1e3:.1f} ms apart")
EOF
}

echo "load before: $(cat /proc/loadavg); $procs processors; $busy busy loops; ${seconds} s after ${warmup} s"
start tone.c SDL_VIDEODRIVER=dummy
poll || failed "lumivex tone.c"
echo "load at the end: $(cat /proc/loadavg)"
stop "$pid"
pid=
unload
analyse

[ "$record" = 1 ] || exit 0

# ---- a live recording: flashes against beeps in the MP4 ----
exec 3< <(Xvfb -displayfd 1 -screen 0 1280x720x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ xvfb <&3
read -r display <&3
export DISPLAY=":$display"
# The Record button on the Controls bar of the 1200x565 window (tests/support/controls_points.h).
press_record() {
  local win
  win=$(xdotool search --name '^Lumivex$' | head -n 1)
  xdotool mousemove --window "$win" 688 542 mousedown 1
  sleep 0.1 # a press as a user makes it
  xdotool mouseup 1
}
echo "load before recording: $(cat /proc/loadavg)"
seconds=0 # the poller only waits for the first frame and sound, and the warm-up
start flash_beep.c DISPLAY="$DISPLAY" SDL_VIDEODRIVER=x11
poll || failed "lumivex flash_beep.c"
press_record
for _ in $(seq 300); do ls "$work"/recordings/*.mp4 >/dev/null 2>&1 && break; sleep 0.1; done
mp4=$(ls "$work"/recordings/*.mp4 2>/dev/null) || failed "starting a recording"
sleep 10 # the length of the recording
press_record
for _ in $(seq 300); do # the stop finishes the file: then it opens
  ffprobe -v quiet "$mp4" && break
  sleep 0.1
done
echo "load at the end of recording: $(cat /proc/loadavg)"
stop "$pid"
pid=
unload

ffmpeg -nostdin -v info -i "$mp4" -map 0:v -vf showinfo -f null - 2>"$work/video.txt"
ffmpeg -nostdin -v error -i "$mp4" -map 0:a -af aresample=async=1:first_pts=0 -ac 2 -ar 48000 \
  -f f32le "$work/audio.f32"
python3 - "$work" <<'EOF'
import array, re, statistics, sys
work = sys.argv[1]
flashes = []  # when the picture showed a whole second of iTime
for l in open(work + "/video.txt"):
    m = re.search(r"pts_time:(\S+).*? mean:\[(\d+)", l)
    if m:
        v = (float(m[2]) - 16) / 219  # limited-range luma of a grey picture
        if v > 0.4:
            late = (1 - v) / 2
            flashes.append(float(m[1]) - late)
a = array.array("f")
a.frombytes(open(work + "/audio.f32", "rb").read())
left = a[0::2]
onsets, quiet = [], 48000
for i in range(0, len(left) - 48, 48):  # 1 ms blocks; a beep after 0.5 s of quiet
    loud = max(abs(v) for v in left[i:i + 48]) > 0.1
    if loud and quiet >= 24000:
        onsets.append(next(j for j in range(i, i + 48) if abs(left[j]) > 0.1) / 48000)
    quiet = 0 if loud else quiet + 48
pairs = []
for f in flashes:
    b = min(onsets, key=lambda o: abs(o - f), default=None)
    if b is not None and abs(b - f) < 0.5:
        pairs.append((f, f - b))
print(f"recording    {len(flashes)} flashes, {len(onsets)} beeps, {len(pairs)} paired")
for f, d in pairs:
    print(f"  flash at {f:6.3f} s: picture minus sound {d * 1e3:+7.1f} ms")
if pairs:
    d = [d for _, d in pairs]
    print(f"  median {statistics.median(d) * 1e3:+.1f} ms, max |{max(map(abs, d)) * 1e3:.1f}| ms")
EOF
