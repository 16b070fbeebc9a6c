#!/usr/bin/env bash
# Makes the clips the video-channel tests read, with the ffmpeg command, into
# the folder given. Every picture carries its frame index as eight vertical
# bars in its top half (bar b white when bit b is set, bit 0 on the left) over
# a black bottom half, coded losslessly so the bars read back exactly.
set -euo pipefail
out=$1
mkdir -p "$out"
ff() { ffmpeg -nostdin -y -v error "$@"; }
# bars FIRST_INDEX: the geq filter drawing the index of each frame.
bars() {
  echo "format=yuv444p,geq=lum='if(lt(Y,H/2),255*mod(floor((N+$1)/pow(2,floor(8*X/W))),2),0)':cb=128:cr=128"
}
src() { echo "color=black:s=$1:r=24:d=$2,$(bars "${3:-0}")"; }

# One second of H.264 at an odd size, with a sine track and without.
ff -f lavfi -i "$(src 99x45 1)" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" \
  -c:v libx264 -qp 0 -preset ultrafast -c:a aac -shortest "$out/bars_tone.mkv"
ff -f lavfi -i "$(src 61x33 1)" -c:v ffv1 "$out/bars.mkv"
# Written through a pipe: the container never learns its duration.
ff -f lavfi -i "$(src 63x35 1)" -c:v libvpx-vp9 -lossless 1 -f webm pipe:1 >"$out/nodur.webm"
# Two raw H.264 streams of different sizes, one after the other: frames 0-11
# at the first size, 12-23 at the second.
for pair in "96x72 64x48 big_small" "64x48 96x72 small_big"; do
  read -r first second name <<<"$pair"
  ff -f lavfi -i "$(src "$first" 0.5)" -c:v libx264 -qp 0 -preset ultrafast -f h264 "$out/$name.a.h264"
  ff -f lavfi -i "$(src "$second" 0.5 12)" -c:v libx264 -qp 0 -preset ultrafast -f h264 "$out/$name.b.h264"
  cat "$out/$name.a.h264" "$out/$name.b.h264" >"$out/$name.h264"
  rm "$out/$name.a.h264" "$out/$name.b.h264"
done
# Sound in packets of half a second at 8000 Hz: each one resamples to 24000
# frames at 48000 Hz.
ff -f lavfi -i "color=black:s=32x24:r=24:d=1" \
  -f lavfi -i "sine=frequency=440:sample_rate=8000:samples_per_frame=4000:duration=1" \
  -c:v libx264 -preset ultrafast -c:a pcm_s16le "$out/long_audio_frames.mkv"
# Sound and no picture.
ff -f lavfi -i "sine=frequency=440:duration=0.2" "$out/tone_only.wav"
# Ten seconds for the program test.
ff -f lavfi -i "$(src 128x72 10)" -c:v libx264 -qp 0 -preset ultrafast "$out/program.mkv"
