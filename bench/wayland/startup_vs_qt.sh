#!/usr/bin/env bash
# Start-up on sway, from exec to the main window mapped by the compositor,
# of pixvane beside a minimal Qt window with a Chinese menu bar and toolbar
# (startup_reference_window), RUNS times each, interleaved, with the desktop
# portal cold and warm:
#
#   bench/wayland/startup_vs_qt.sh [RUNS]     (default 10; after scripts/build)
#
#   cold   each program in a session bus of its own, started for it: the
#          portal has never run there (a login's first start)
#   warm   on the session's bus, where the portal has already answered
#
# The window counts as mapped when sway reports a new window on its IPC
# (swaymsg -t subscribe '["window"]', listening before the program starts).
# With PIXVANE_COMPARE_DIR=FOLDER (holding another build's pixvane and
# libpixvane-app.so) that build is timed too, in the same rounds. Prints the
# median and quartiles in milliseconds and the ratios of the medians.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${PIXVANE_BENCH_SWAY:-}" ]; then
  exec env PIXVANE_BENCH_SWAY=1 QT_QPA_PLATFORM=wayland "$root/scripts/with-headless-sway" "$0" "$@"
fi
runs=${1:-10}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/this" "$scratch/other"
cp "$root/build/pixvane" "$root/build/libpixvane-app.so" "$scratch/this/"
if [ -n "${PIXVANE_COMPARE_DIR:-}" ]; then
  cp "$PIXVANE_COMPARE_DIR/pixvane" "$PIXVANE_COMPARE_DIR/libpixvane-app.so" "$scratch/other/"
fi
reference=$root/build/bench/startup/startup_reference_window

# shellcheck source=bench/command_line/timing.sh
. "$root/bench/command_line/timing.sh"

gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop \
  --method org.freedesktop.DBus.Properties.Get org.freedesktop.portal.Screenshot version >/dev/null

# Milliseconds from exec to the first window sway maps; the program is then
# ended.
run_one() {
  local temperature=$1 name=$2 command start end listener program
  case "$name" in
    pixvane) command=("$scratch/this/pixvane") ;;
    other) command=("$scratch/other/pixvane") ;;
    qt) command=("$reference") ;;
  esac
  if [ "$temperature" = cold ]; then
    command=(dbus-run-session -- "${command[@]}")
  fi
  swaymsg -t subscribe '["window"]' >/dev/null &
  listener=$!
  sleep 0.05  # subscribed before the program starts
  start=$(now)
  # A process group of its own: the bus of a cold start ends with it.
  setsid "${command[@]}" >/dev/null 2>&1 &
  program=$!
  wait "$listener"
  end=$(now)
  kill -TERM -- "-$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  sleep 0.2  # its window gone, and the next one the only new one
  echo $(((end - start) / 1000000))
}


names=(pixvane qt)
[ -n "${PIXVANE_COMPARE_DIR:-}" ] && names+=(other)
echo "start-up to the window mapped on sway, $runs runs each, interleaved"
for temperature in warm cold; do
  declare -A times=()
  interleaved_rounds "$runs" "run_one $temperature" "${names[@]}"
  echo " portal $temperature"
  for name in "${names[@]}"; do
    printf '  %-8s %s\n' "$name" "$(stats <<<"${times[$name]}")"
  done
  ratios_to qt "" "${names[@]}"
  unset times
done
