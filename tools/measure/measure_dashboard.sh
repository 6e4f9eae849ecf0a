#!/bin/sh
# The dashboard's weight and idle cost under Xvfb: resident memory with the locations shown and their
# flags painted, the elapsed time's repaints and the CPU while connected, and what still paints or
# ticks while the window is hidden. Measure a Release build for the figures that count.
# Usage: tools/measure/measure_dashboard.sh <build-dir> [locations] [connected-seconds]
set -eu
build=${1:?build directory}
locations=${2:-1000}
seconds=${3:-60}
probe="$build/tools/measure/dashboard_probe"
[ -x "$probe" ] || { echo "build the dashboard_probe target first" >&2; exit 1; }

. "$(dirname "$0")/xvfb.sh"
start_xvfb
"$probe" --locations "$locations" --seconds "$seconds" 2>/dev/null
