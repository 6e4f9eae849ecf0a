#!/bin/sh
# The dashboard's weight and idle cost under Xvfb, on each transport (OpenVPN, the default, first), with
# the secrets in the desktop keyring (gnome-keyring in a private D-Bus session): resident memory
# (VmRSS, RssAnon, RssFile) with the locations shown and their flags painted, also once the allocator
# has given back what it holds free; the elapsed time's repaints and the CPU while connected; what
# still paints or ticks while the window is hidden. Measure a Release build for the figures that count.
# Usage: tools/measure/measure_dashboard.sh <build-dir> [locations] [connected-seconds] [transports]
set -eu
build=${1:?build directory}
locations=${2:-1000}
seconds=${3:-60}
transports=${4:-openvpn ikev2 vless hysteria2}
probe="$build/tools/measure/dashboard_probe"
[ -x "$probe" ] || { echo "build the dashboard_probe target first" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb.sh"
start_xvfb
for transport in $transports; do
    "$here/../../tests/integration/with-keyring.sh" \
        "$probe" --locations "$locations" --seconds "$seconds" --transport "$transport" 2>/dev/null
done
