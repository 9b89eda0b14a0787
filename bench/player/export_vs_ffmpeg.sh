#!/usr/bin/env bash
# A recording exported to MP4 by pixvane-export, beside ffmpeg encoding the
# same frames from an image sequence with the same codec settings (libx264,
# veryfast, CRF 23, 4:2:0), in one run. The recording is made first, with
# recorder_bench on the scripted busy desktop (../shared/bench/desktop-scene).
# The frames for ffmpeg are the recording's own, taken from a lossless APNG
# export and written as PNG files; writing them is not counted.
#
#   bench/player/export_vs_ffmpeg.sh [seconds] [display]
#
# Needs build/ (scripts/build) and ffmpeg (apt-get install ffmpeg: a
# benchmark tool only, so it is not in scripts/packages.txt).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
secs=${1:-30}
n=${2:-150}
scene=${DESKTOP_SCENE:-$root/../shared/bench/desktop-scene}
work=$(mktemp -d)
trap '"$scene" stop "$n" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

"$scene" start "$n" busy 1920x1080 >/dev/null
export DISPLAY=:$n
"$scene" play "$n" $((secs + 3)) & play=$!
sleep 1
"$root/build/bench/recording/recorder_bench" "$secs" 30 "$work/rec.exe" | tail -n 3
wait "$play" || true
"$scene" stop "$n" >/dev/null

seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
now() { date +%s.%N; }

start=$(now)
"$root/build/pixvane-export" "$work/rec.exe" "$work/pixvane.mp4"
end=$(now)
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
  "$work/pixvane.mp4")
echo "pixvane-export: $frames frames in $(seconds "$start" "$end") s, $(stat -c %s "$work/pixvane.mp4") bytes"

"$root/build/pixvane-export" "$work/rec.exe" "$work/frames.apng"
mkdir "$work/frames"
ffmpeg -hide_banner -loglevel error -i "$work/frames.apng" -vsync passthrough "$work/frames/%05d.png"
start=$(now)
ffmpeg -hide_banner -loglevel error -framerate 30 -i "$work/frames/%05d.png" -c:v libx264 -preset veryfast \
  -crf 23 -pix_fmt yuv420p "$work/ffmpeg.mp4"
end=$(now)
echo "ffmpeg from $(ls "$work/frames" | wc -l) PNG files: $(seconds "$start" "$end") s," \
  "$(stat -c %s "$work/ffmpeg.mp4") bytes"
