#!/usr/bin/env bash
# Pixvane's recorder on Wayland (wlroots screen copy with damage, on a
# headless sway with one 1920x1080 output) beside the same recorder on X11
# (Xvfb 1920x1080 + openbox) and beside wf-recorder on the same sway, on the
# same busy scene (build/bench/recording/busy_scene, one full-screen window
# drawing the same activity on either), one after the other in one run. For
# each: passes (frames) per second, MB per minute and the recorder's CPU per
# second of recording.
#
#   bench/recording/compare_wayland.sh [seconds]
#
# wf-recorder records lossless H.264 RGB (libx264rgb -qp 0 -preset
# ultrafast), as the X11 comparison's ffmpeg does.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
secs=${1:-20}
bench=$root/build/bench/recording
export BENCH_SECS=$secs BENCH_DIR=$bench

echo "== X11 (Xvfb 1920x1080)"
"$root/scripts/with-virtual-display" bash -c '
  QT_QPA_PLATFORM=xcb "$BENCH_DIR/busy_scene" $((BENCH_SECS + 4)) & scene=$!
  sleep 2
  "$BENCH_DIR/recorder_bench" "$BENCH_SECS" 30
  wait $scene'

echo "== Wayland (headless sway, one 1920x1080 output)"
SWAY_ONE_OUTPUT=1920x1080 "$root/scripts/with-headless-sway" bash -c '
  work=$(mktemp -d)
  QT_QPA_PLATFORM=wayland "$BENCH_DIR/busy_scene" $((BENCH_SECS + 4)) & scene=$!
  sleep 2
  "$BENCH_DIR/recorder_bench" "$BENCH_SECS" 30
  wait $scene
  echo "-- wf-recorder"
  QT_QPA_PLATFORM=wayland "$BENCH_DIR/busy_scene" $((BENCH_SECS + 4)) & scene=$!
  sleep 2
  /usr/bin/time -f "wf-recorder: CPU %U user + %S system s" \
    timeout -s INT "$BENCH_SECS" wf-recorder -c libx264rgb -p qp=0 -p preset=ultrafast -f "$work/wf.mkv" \
    >/dev/null 2>"$work/wf.log" || true
  grep "CPU" "$work/wf.log" || tail -3 "$work/wf.log"
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$work/wf.mkv" 2>/dev/null || echo "?")
  bytes=$(stat -c %s "$work/wf.mkv")
  echo "wf-recorder: $frames frames, $(awk -v b="$bytes" -v s="$BENCH_SECS" "BEGIN { printf \"%.1f\", b / 1e6 / s * 60 }") MB/min"
  wait $scene
  rm -rf "$work"'
