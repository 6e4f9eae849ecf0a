#!/bin/sh
# Start-up, memory and CPU of the shell under Xvfb, as the quality bars ask:
#   process start to the splash's first painted frame (cold, then the median of warm starts),
#   resident memory on the login screen, the globe's repaints per second and the CPU over 60 s,
#   and what still paints or ticks while the window is hidden.
# Usage: tools/measure/measure_shell.sh <build-dir> [globe-seconds] [warm-runs]
set -eu
build=${1:?build directory}
seconds=${2:-60}
runs=${3:-7}
probe="$build/tools/measure/shell_probe"
[ -x "$probe" ] || { echo "build the shell_probe target first" >&2; exit 1; }

home=$(mktemp -d)
# Xvfb picks a free display and names it on the descriptor it is given.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$home/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$home"' EXIT INT TERM
while [ ! -s "$home/display" ]; do sleep 0.1; done
export DISPLAY=":$(cat "$home/display")" QT_QPA_PLATFORM=xcb
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home"

# One start-up: the milliseconds from the process's start to each stage, on one line.
stages() {
    start=$(date +%s%N)
    "$probe" --startup-only 2>/dev/null |
        awk -v start="$start" '/^(main-entered|application-made|root-started|first-frame) / {
            printf "%s=%.1f ", $1, ($2 - start) / 1e6 } END { print "" }'
}

echo "cold: $(stages)"
: >"$home/warm"
i=0
while [ $i -lt "$runs" ]; do
    stages >>"$home/warm"
    i=$((i + 1))
done
echo "warm runs: $runs; median milliseconds from process start:"
for stage in main-entered application-made root-started first-frame; do
    tr ' ' '\n' <"$home/warm" | awk -F= -v s="$stage" '$1 == s { print $2 }' | sort -n |
        awk -v s="$stage" '{ a[NR] = $1 } END { printf "  %-17s %s (min %s, max %s)\n", s, a[int((NR + 1) / 2)], a[1], a[NR] }'
done

"$probe" --seconds "$seconds" 2>/dev/null |
    grep -Ev '^(main-entered|application-made|root-started|first-frame) '
