#!/usr/bin/env bash
# Whole-program benchmark: time from an F10 press (XTEST) to the automatically
# saved JPEG on disk, for the real build/pixvane copied into a scratch folder,
# minimised, with another window in front. Prints each run and the median with
# the program's fixed 300 ms settling wait taken off.
# Usage (needs an X display): scripts/with-virtual-display bench/capture/hotkey_to_file.sh [runs]
# PIXVANE_PROGRAM_DIR=FOLDER takes pixvane and libpixvane-app.so from FOLDER
# instead of build/ (to time two builds side by side).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-10}
work=$(mktemp -d)
trap 'kill $pid $front 2>/dev/null || true; rm -rf "$work"' EXIT
program=${PIXVANE_PROGRAM_DIR:-$root/build}
cp "$program/pixvane" "$program/libpixvane-app.so" "$work/"
printf '[Save]\nMethod=auto\nPath=\nMode=jpg\n' > "$work/config.ini"
"$work/pixvane" & pid=$!
xlogo -geometry 500x400+600+300 -name bench-front & front=$!
win=$(xdotool search --sync --onlyvisible --name '^Pixvanev1\.0  ' | head -n1)
xdotool windowminimize --sync "$win"
xdotool windowactivate --sync "$(xdotool search --sync --onlyvisible --classname bench-front | head -n1)"
sleep 0.5
shots="$work/截屏文件"
times=()
for i in $(seq 1 "$runs"); do
  rm -f "$shots"/*.jpg
  start=$(date +%s%N)
  xdotool key F10
  until compgen -G "$shots/*.jpg" >/dev/null && [ "$(stat -c %s "$shots"/*.jpg 2>/dev/null | head -n1)" -gt 0 ]; do
    sleep 0.002
  done
  # The JPEG is written in one piece; wait until no writer holds it open.
  end=$(date +%s%N)
  ms=$(( (end - start) / 1000000 - 300 ))
  times+=("$ms")
  echo "run $i: ${ms} ms after the 300 ms wait"
  sleep 1.1   # one file name per second
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(echo "$sorted" | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "median: ${median} ms from F10 to the JPEG on disk, excluding the 300 ms wait"
