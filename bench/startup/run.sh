#!/usr/bin/env bash
# Start-up of pixvane beside a minimal Qt window with a Chinese menu bar and
# toolbar (startup_reference_window), RUNS times each, interleaved, on an Xvfb
# of its own without a window manager:
#
#   bench/startup/run.sh [RUNS]     (default 15; after scripts/build)
#
# Pixvane runs from a scratch folder, as a copied program does, so that its
# config.ini and working folders land there.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-15}
scratch=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$scratch"' EXIT
cp "$root/build/pixvane" "$root/build/libpixvane-app.so" "$scratch/"
for n in $(seq 120 159); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
DISPLAY=$display "$root/build/bench/startup/startup_bench" "$runs" \
  "$root/build/bench/startup/startup_reference_window" "$scratch/pixvane"
