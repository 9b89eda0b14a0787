#!/usr/bin/env bash
# `pixvane capture full -o FILE.png` on sway, no instance running, timed
# from a shell beside `grim FILE.png`, interleaved, RUNS times each, with
# the desktop portal cold and warm:
#
#   bench/wayland/command_vs_grim.sh [RUNS]     (default 10; after scripts/build)
#
#   cold   each command in a session bus of its own, started for it: the
#          portal has never run there (a login's first key press)
#   warm   on the session's bus, where the portal has already answered
#
# Runs on the headless sway of scripts/with-headless-sway: two outputs,
# 1280x720 at scale 1 and 1280x720 device pixels at scale 2, so both
# programs write a 2560x720 picture. The wallpaper is a gradient with a page
# of text over it (Debian's GPL-3), what a screen shot usually holds; it
# needs ImageMagick's convert. With PIXVANE_COMPARE_DIR=FOLDER (holding
# another build's pixvane and libpixvane-app.so) that build is timed too, in
# the same rounds. Prints the median and quartiles in
# milliseconds and the ratio of the medians (target <= 1.2).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${PIXVANE_BENCH_SWAY:-}" ]; then
  exec env PIXVANE_BENCH_SWAY=1 QT_QPA_PLATFORM=wayland "$root/scripts/with-headless-sway" "$0" "$@"
fi
runs=${1:-10}
program_dir=${PIXVANE_PROGRAM_DIR:-$root/build}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/this" "$scratch/other"
cp "$program_dir/pixvane" "$program_dir/libpixvane-app.so" "$scratch/this/"
if [ -n "${PIXVANE_COMPARE_DIR:-}" ]; then
  cp "$PIXVANE_COMPARE_DIR/pixvane" "$PIXVANE_COMPARE_DIR/libpixvane-app.so" "$scratch/other/"
fi
if [ ! -x /usr/bin/convert ]; then
  echo "command_vs_grim: install imagemagick (sudo apt-get install -y imagemagick)" >&2
  exit 1
fi
/usr/bin/convert -size 1280x720 gradient:'#203a5c-#8fb8c8' -fill white -pointsize 13 \
  -annotate +40+30 "$(head -n 48 /usr/share/common-licenses/GPL-3)" "$scratch/wall.png"
chmod 755 "$scratch" && chmod 644 "$scratch/wall.png"
swaymsg output '*' bg "$scratch/wall.png" fill >/dev/null
sleep 1

# shellcheck source=bench/command_line/timing.sh
. "$root/bench/command_line/timing.sh"

# The portal started on the session's bus and answering.
gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop \
  --method org.freedesktop.DBus.Properties.Get org.freedesktop.portal.Screenshot version >/dev/null

run_one() {
  local temperature=$1 name=$2
  local command
  case "$name" in
    pixvane) command=("$scratch/this/pixvane" capture full -o "$scratch/pixvane.png") ;;
    other) command=("$scratch/other/pixvane" capture full -o "$scratch/other.png") ;;
    grim) command=(grim "$scratch/grim.png") ;;
  esac
  if [ "$temperature" = cold ]; then
    command=(dbus-run-session -- "${command[@]}")
  fi
  timed "${command[@]}"
}


names=(pixvane grim)
[ -n "${PIXVANE_COMPARE_DIR:-}" ] && names+=(other)
echo "capture of the whole desktop to PNG on sway, $runs runs each, interleaved, 2560x720"
for temperature in warm cold; do
  declare -A times=()
  interleaved_rounds "$runs" "run_one $temperature" "${names[@]}"
  echo " portal $temperature"
  for name in "${names[@]}"; do
    size=$(stat -c %s "$scratch/$name.png")
    printf '  %-8s %s   %7d bytes\n' "$name" "$(stats <<<"${times[$name]}")" "$size"
  done
  ratios_to grim " (target <= 1.2)" "${names[@]}"
  unset times
done
