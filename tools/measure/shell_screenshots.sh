#!/bin/sh
# Pictures of the shell's screens (splash, login signed out and in, browser sign-in waiting and failed,
# no plan, both e-mail-code steps) at the window's start size and at a narrow width, under Xvfb.
# Usage: tools/measure/shell_screenshots.sh <build-dir> [output-folder, default docs/screenshots]
set -eu
build=${1:?build directory}
out=${2:-$(dirname "$0")/../../docs/screenshots}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/measure/shell_screenshots" "$out"
