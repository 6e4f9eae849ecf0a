#!/usr/bin/env bash
# Rebuilds assets/images/icons/ from the SVG sources beside this script. Run by hand after
# changing a source; the outputs are committed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$(mktemp -d)"
trap 'rm -rf "$build"' EXIT
cmake -S "$here" -B "$build" -G Ninja >/dev/null
ninja -C "$build" -j1 >/dev/null
mkdir -p "$root/assets/images/icons"
QT_QPA_PLATFORM=offscreen "$build/render_icons" "$here" "$root/assets/images/icons"
ls -l "$root/assets/images/icons"
