#!/usr/bin/env bash
# Makes the built-in videos and music of media/ from ffmpeg's own generated
# sources (lavfi): no outside media. Run by the build; the pictures, cube maps,
# volumes and icons come from tools/mediagen.
#
#   scripts/make_media.sh FFMPEG MEDIA_DIR
#
# Every piece is encoded at once in the background; any failure prints that
# piece's log and fails the whole run. Bit rates are capped to keep media/ small.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 FFMPEG MEDIA_DIR" >&2
  exit 2
fi
ffmpeg=$1
media=$2
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Only these two folders are ours: a renamed piece must not leave its old file
# behind for the loader to pick up first.
rm -rf "$media/videos" "$media/music"
mkdir -p "$media/videos" "$media/music"

pids=()
names=()
# encode OUTPUT ARGS...: one ffmpeg run in the background, output last. One
# encoder thread each: the pieces already run side by side, and a threaded
# encoder's output would change with the machine's core count.
encode() {
  local out=$1
  shift
  "$ffmpeg" -nostdin -hide_banner -loglevel error -y "$@" -threads 1 \
    -fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1 \
    "$out" >"$logs/${#pids[@]}.log" 2>&1 &
  pids+=($!)
  names+=("$out")
}

# Audio expressions (aevalsrc): a note index n, stored first with st(0, ...),
# steps through a pentatonic scale: k = n mod 5 -> semitones 0 2 4 7 9, that is
# 2k + (k >= 3).
penta='(2*mod(ld(0),5)+gte(mod(ld(0),5),3))'

v="$media/videos"
# A slow colony of cells, coarse and warm like old film, with a little jingle.
encode "$v/1961 Commercial.mp4" \
  -f lavfi -i "life=s=160x120:rate=24:seed=1961:ratio=0.15:mold=10:life_color=#e8dcb0:death_color=#201c14:mold_color=#705030,scale=640:480:flags=neighbor,noise=alls=6:allf=t:all_seed=1961,vignette,format=yuv420p" \
  -f lavfi -i "aevalsrc='st(0,floor(t*4)*3+floor(t));0.25*sin(2*PI*220*pow(2,$penta/12)*t)*exp(-5*mod(t,0.25))+0.08*sin(2*PI*110*t)':s=44100:c=mono" \
  -t 20 -c:v libx264 -preset veryfast -b:v 180k -maxrate 240k -bufsize 480k -g 48 \
  -c:a aac -b:a 64k -ac 2 -movflags +faststart
encode "$v/Test Pattern.webm" \
  -f lavfi -i "testsrc2=s=320x240:rate=24" \
  -f lavfi -i "aevalsrc='0.3*sin(2*PI*1000*t)*lt(mod(t,1),0.2)':s=48000:c=mono" \
  -t 12 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 120k -g 48 \
  -c:a libopus -b:a 32k
# end_pts counts frames (the source's time base is one frame): the zoom ends
# with the clip.
encode "$v/Mandelbrot Zoom.mkv" \
  -f lavfi -i "mandelbrot=s=320x240:rate=24:maxiter=160:inner=black:start_scale=3:end_pts=144:end_scale=0.005,format=yuv420p" \
  -t 6 -an -c:v mpeg4 -b:v 300k -g 48
# Five colours named: left unset the source draws random ones, whatever its seed.
encode "$v/Google Logo.mp4" \
  -f lavfi -i "gradients=s=320x240:rate=24:n=5:c0=0x1b3a6b:c1=0xe8a33d:c2=0x2e8b57:c3=0xc2185b:c4=0x6a1b9a:x0=0:y0=40:x1=320:y1=200:speed=0.03:seed=5,format=yuv420p" \
  -t 5 -an -c:v libx264 -preset veryfast -b:v 100k -maxrate 150k -bufsize 300k -g 48 \
  -movflags +faststart

m="$media/music"
# Square-wave lead over a square bass.
encode "$m/8 bit mentality.mp3" \
  -f lavfi -i "aevalsrc='st(0,floor(t*6)*2+floor(t/2));0.18*(2*gte(sin(2*PI*440*pow(2,$penta/12)*t),0)-1)*exp(-4*mod(t,1/6))+0.12*(2*gte(sin(2*PI*(110+55*mod(floor(t/2),2))*t),0)-1)':s=44100:c=mono:d=16" \
  -c:a libmp3lame -b:a 64k
# Slowly breathing detuned chords, one voice apart in each ear.
encode "$m/Electronebulae.ogg" \
  -f lavfi -i "aevalsrc='0.15*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*0.2*t))+0.12*sin(2*PI*277.18*t+sin(2*PI*0.5*t))+0.1*sin(2*PI*329.63*t)*(0.5+0.5*sin(2*PI*0.13*t))|0.15*sin(2*PI*220.7*t)*(0.6+0.4*sin(2*PI*0.23*t))+0.12*sin(2*PI*277.9*t)+0.1*sin(2*PI*330.4*t+sin(2*PI*0.4*t))*(0.5+0.5*sin(2*PI*0.11*t))':s=44100:d=18" \
  -c:a libvorbis -q:a 1
# Soft pink noise swept by a band-pass, with sparse pings.
encode "$m/Experiment.flac" \
  -f lavfi -i "anoisesrc=d=15:c=pink:r=24000:a=0.06:seed=7,bandpass=f=900:w=1.2" \
  -f lavfi -i "aevalsrc='0.2*sin(2*PI*(600+400*mod(floor(t*1.5),3))*t)*exp(-6*mod(t,2/3))':s=24000:c=mono:d=15" \
  -filter_complex "[0:a][1:a]amix=inputs=2:normalize=0[a]" -map "[a]" -c:a flac -ac 1
# A triangle-wave arpeggio climbing through four chords.
encode "$m/Most Geometric Person.m4a" \
  -f lavfi -i "aevalsrc='st(0,mod(floor(t*8),4)*2+floor(t/2));0.3*asin(sin(2*PI*196*pow(2,$penta/12)*t))*2/PI*exp(-3*mod(t,0.125))':s=44100:c=mono:d=17" \
  -c:a aac -b:a 64k
# Marimba-like beeps at 22.05 kHz mono, kept as plain PCM.
encode "$m/Tropical Beeper.wav" \
  -f lavfi -i "aevalsrc='st(0,floor(t*5)*3+floor(t*5/7));0.35*sin(2*PI*523.25*pow(2,$penta/12)*t)*exp(-12*mod(t,0.2))*gt(mod(floor(t*5)*7,3),0)':s=22050:c=mono:d=15" \
  -c:a pcm_s16le
# A pitch-dropping kick on every beat, noise hats between, a walking bass.
encode "$m/X'trackture.mp3" \
  -f lavfi -i "aevalsrc='st(1,mod(t,0.5));0.5*sin(2*PI*(55*ld(1)+3*(1-exp(-30*ld(1)))))*exp(-8*ld(1))+0.08*(2*random(2)-1)*exp(-40*mod(t+0.25,0.5))+0.15*sin(2*PI*(55+27.5*mod(floor(t),4))*t)':s=44100:c=mono:d=16" \
  -c:a libmp3lame -b:a 64k
# A sine melody with vibrato over a drone.
encode "$m/Ourpythyator.ogg" \
  -f lavfi -i "aevalsrc='st(0,floor(t*3)*4+floor(t/3));0.25*sin(2*PI*330*pow(2,$penta/12)*t+0.4*sin(2*PI*5*t))*(0.4+0.6*exp(-2*mod(t,1/3)))+0.1*sin(2*PI*82.5*t)':s=44100:c=mono:d=19" \
  -c:a libvorbis -q:a 1

failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "make_media: ffmpeg failed on ${names[$i]}:" >&2
    cat "$logs/$i.log" >&2
    failed=1
  fi
done
exit "$failed"
