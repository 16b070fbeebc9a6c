#!/usr/bin/env bash
# Makes the clips the music-file and video-sound tests read, with the ffmpeg
# command, into the folder given: a 1000 Hz MP3 at 44100 Hz, a 500 Hz MP3 whose
# first half is stereo and second half mono (two files joined), a small video
# with a 440 Hz sound track and the same video without sound.
set -euo pipefail
out=$1
mkdir -p "$out"
ff() { ffmpeg -nostdin -y -v error "$@"; }
ff -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=3" -c:a libmp3lame -b:a 128k \
  "$out/tone1000.mp3"
for ch in 2 1; do
  ff -f lavfi -i "sine=frequency=500:sample_rate=44100:duration=0.5" -ac $ch -c:a libmp3lame \
    "$out/half$ch.mp3"
done
cat "$out/half2.mp3" "$out/half1.mp3" >"$out/stereo_then_mono.mp3"
ff -f lavfi -i "color=black:s=64x48:r=24:d=3" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" \
  -c:v mpeg4 -c:a aac -shortest "$out/tone440.mkv"
ff -f lavfi -i "color=black:s=64x48:r=24:d=1" -c:v mpeg4 "$out/silent.mkv"
