#!/usr/bin/env bash
# `pixvane capture full -o FILE.png` with no instance running, timed from a
# shell beside two other screen-shot commands of Debian writing the same
# screen to PNG, interleaved, RUNS times each:
#
#   bench/command_line/png_vs_peers.sh [RUNS]     (default 10; after scripts/build)
#
#   pixvane   build/pixvane capture full -o FILE.png (a process of its own)
#   scrot     scrot -o FILE.png
#   maim      maim FILE.png
#
# With PIXVANE_COMPARE_DIR=FOLDER (holding another build's pixvane and
# libpixvane-app.so) that build is timed too, in the same rounds.
#
# Prints the median and quartiles of each in milliseconds, the ratios of
# the medians to scrot's and maim's, and the size of each one's file. The
# screen is the same every time: a gradient behind two terminals of text
# (Debian's licence files), on its own Xvfb (1920x1080x24, openbox).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
missing=()
for tool in scrot maim xterm xsetroot; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
[ -x /usr/bin/convert ] && [ -x /usr/bin/display ] || missing+=("imagemagick")
if [ ${#missing[@]} -gt 0 ]; then
  echo "png_vs_peers: missing ${missing[*]}; install them with" >&2
  echo "  sudo apt-get install -y scrot maim xterm x11-xserver-utils imagemagick" >&2
  exit 1
fi
if [ -z "${PIXVANE_BENCH_DISPLAY:-}" ]; then
  exec env PIXVANE_BENCH_DISPLAY=1 "$root/scripts/with-virtual-display" "$0" "$@"
fi
runs=${1:-10}
program_dir=${PIXVANE_PROGRAM_DIR:-$root/build}
scratch=$(mktemp -d)
terminals=()
cleanup() {
  for pid in "${terminals[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir "$scratch/this" "$scratch/other"
cp "$program_dir/pixvane" "$program_dir/libpixvane-app.so" "$scratch/this/"
if [ -n "${PIXVANE_COMPARE_DIR:-}" ]; then
  cp "$PIXVANE_COMPARE_DIR/pixvane" "$PIXVANE_COMPARE_DIR/libpixvane-app.so" "$scratch/other/"
fi
# No instance anywhere: a runtime folder nobody else uses.
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# The desktop: a wallpaper gradient and two terminals of text, what a
# screen shot usually holds. ImageMagick's display exits with 1 after
# setting the root window's background.
/usr/bin/convert -size 1920x1080 gradient:'#203a5c-#8fb8c8' "$scratch/wall.png"
/usr/bin/display -window root "$scratch/wall.png" || true
xterm -geometry 110x45+40+60 -e sh -c 'head -n 44 /usr/share/common-licenses/GPL-3; exec sleep 100000' \
  2>/dev/null &
terminals+=($!)
xterm -geometry 90x30+900+400 -e sh -c 'head -n 29 /usr/share/common-licenses/Apache-2.0; exec sleep 100000' \
  2>/dev/null &
terminals+=($!)
sleep 2

# shellcheck source=bench/command_line/timing.sh
. "$root/bench/command_line/timing.sh"

names=(pixvane scrot maim)
[ -n "${PIXVANE_COMPARE_DIR:-}" ] && names+=(other)
run_one() {
  case "$1" in
    pixvane) timed "$scratch/this/pixvane" capture full -o "$scratch/pixvane.png" ;;
    other) timed "$scratch/other/pixvane" capture full -o "$scratch/other.png" ;;
    scrot) timed scrot -o "$scratch/scrot.png" ;;
    maim) timed maim "$scratch/maim.png" ;;
  esac
}
declare -A times
interleaved_rounds "$runs" run_one "${names[@]}"

echo "capture of the whole screen to PNG, $runs runs each, interleaved, 1920x1080x24"
for name in "${names[@]}"; do
  size=$(stat -c %s "$scratch/$name.png")
  printf '  %-8s %s   %7d bytes\n' "$name" "$(stats <<<"${times[$name]}")" "$size"
done
s=$(median <<<"${times[scrot]}")
m=$(median <<<"${times[maim]}")
for name in "${names[@]}"; do
  [ "$name" = scrot ] || [ "$name" = maim ] && continue
  p=$(median <<<"${times[$name]}")
  awk -v n="$name" -v p="$p" -v s="$s" -v m="$m" \
    'BEGIN { printf "  %s / scrot = %.2f (target <= 1)   %s / maim = %.2f\n", n, p / s, n, p / m }'
done
