#!/usr/bin/env bash
# Pixvane's recorder against ffmpeg's x11grab into lossless H.264 RGB
# (libx264rgb -qp 0 -preset ultrafast, 30 fps), one after the other on the same
# scripted desktop (../shared/bench/desktop-scene), in one run. For each it
# prints frames per second held, MB per minute, the recorder's CPU and the X
# server's CPU, both per second of recording.
#
#   bench/recording/compare_with_ffmpeg.sh [busy|quiet] [seconds] [display]
#
# Needs build/bench/recording/recorder_bench and ffmpeg (apt-get install
# ffmpeg: a benchmark tool only, so it is not in scripts/packages.txt).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
kind=${1:-busy}
secs=${2:-30}
n=${3:-150}
scene=${DESKTOP_SCENE:-$root/../shared/bench/desktop-scene}
work=$(mktemp -d)
trap '"$scene" stop "$n" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

"$scene" start "$n" "$kind" 1920x1080 >/dev/null
export DISPLAY=:$n
xvfb=$(pgrep -f "Xvfb :$n " | head -n 1)
ticks=$(getconf CLK_TCK)
xcpu() { awk '{print $14 + $15}' "/proc/$xvfb/stat"; }

# Plays the scene for a little longer than the recording, and records.
measure() {
  local name=$1; shift
  "$scene" play "$n" $((secs + 3)) & local play=$!
  sleep 1
  local before after
  before=$(xcpu)
  "$@"
  after=$(xcpu)
  wait "$play" || true
  echo "$name: X server $(awk -v a="$before" -v b="$after" -v t="$ticks" -v s="$secs" \
    'BEGIN { printf "%.3f", (b - a) / t / s }') CPU s per s"
}

measure pixvane "$root/build/bench/recording/recorder_bench" "$secs" 30 "$work/pixvane.exe"
pixvane=$(stat -c %s "$work/pixvane.exe")
echo "pixvane: $(awk -v b="$pixvane" -v s="$secs" 'BEGIN { printf "%.1f", b / 1e6 / s * 60 }') MB/min"

measure ffmpeg /usr/bin/time -f "ffmpeg: CPU %U user + %S system s" \
  ffmpeg -hide_banner -loglevel error -y -f x11grab -framerate 30 -video_size 1920x1080 -t "$secs" \
  -i "$DISPLAY" -c:v libx264rgb -qp 0 -preset ultrafast "$work/ffmpeg.mkv"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
  -of csv=p=0 "$work/ffmpeg.mkv")
bytes=$(stat -c %s "$work/ffmpeg.mkv")
echo "ffmpeg: $frames frames, $(awk -v f="$frames" -v s="$secs" 'BEGIN { printf "%.1f", f / s }') frames/s," \
  "$(awk -v b="$bytes" -v s="$secs" 'BEGIN { printf "%.1f", b / 1e6 / s * 60 }') MB/min"
