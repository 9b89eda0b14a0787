#!/usr/bin/env bash
# `pixvane capture full -o FILE.bmp` timed from a shell, RUNS times each way,
# interleaved, beside ImageMagick's screen dump of the same screen:
#
#   bench/command_line/run.sh [RUNS]     (default 20; after scripts/build)
#
#   no instance    the command takes the picture in a process of its own
#   instance       a running Pixvane (its window minimised) takes it
#   import         /usr/bin/import -window root FILE.bmp
#
# Prints the median and the quartiles of each, in milliseconds, and the two
# ratios the command line is held to.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# On a virtual display of its own, with openbox for the minimised window.
if [ -z "${PIXVANE_BENCH_DISPLAY:-}" ]; then
  exec env PIXVANE_BENCH_DISPLAY=1 "$root/scripts/with-virtual-display" "$0" "$@"
fi
runs=${1:-20}
scratch=$(mktemp -d)
cleanup() {
  [ -n "${instance:-}" ] && kill "$instance" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
cp "$root/build/pixvane" "$root/build/libpixvane-app.so" "$scratch/"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# shellcheck source=bench/command_line/timing.sh
. "$root/bench/command_line/timing.sh"

declare -a alone through dump
# The lone runs come first, with no instance anywhere; then an instance
# starts, is minimised, and carries out the second series. import runs
# beside each run of both series, so it shares their conditions.
for ((i = 0; i < runs; i++)); do
  alone+=("$(timed "$scratch/pixvane" capture full -o "$scratch/alone.bmp")")
  dump+=("$(timed /usr/bin/import -window root "$scratch/dump.bmp")")
done
"$scratch/pixvane" >/dev/null 2>&1 &
instance=$!
for _ in $(seq 100); do xdotool search --name '^Pixvanev1\.0  ' >/dev/null 2>&1 && break; sleep 0.1; done
xdotool search --name '^Pixvanev1\.0  ' windowminimize
sleep 1
for ((i = 0; i < runs; i++)); do
  through+=("$(timed "$scratch/pixvane" capture full -o "$scratch/through.bmp")")
  dump+=("$(timed /usr/bin/import -window root "$scratch/dump.bmp")")
done

echo "pixvane capture full -o FILE.bmp, $runs runs each, 1920x1080x24"
printf '  %-12s %s\n' "no instance" "$(printf '%s\n' "${alone[@]}" | stats)"
printf '  %-12s %s\n' "instance" "$(printf '%s\n' "${through[@]}" | stats)"
printf '  %-12s %s\n' "import" "$(printf '%s\n' "${dump[@]}" | stats)"
a=$(printf '%s\n' "${alone[@]}" | median)
t=$(printf '%s\n' "${through[@]}" | median)
d=$(printf '%s\n' "${dump[@]}" | median)
awk -v a="$a" -v t="$t" -v d="$d" 'BEGIN { printf "  no instance / import = %.2f (target <= 1)\n  instance / import    = %.2f (target <= 0.33)\n", a / d, t / d }'
