#!/bin/sh
# The shell from inside, under Xvfb, with the desktop keyring (gnome-keyring in a private D-Bus
# session): the milliseconds from process start to each stage the probe notes (main entered, the
# application made, the root started, the splash's first paint event; cold, then the median of warm
# starts), resident memory on the login screen, the globe's repaints per second and the CPU over 60 s,
# and what still paints or ticks while the window is hidden. The paint event comes before the frame is
# sent: the start-up figures to compare are measure_start.sh's, taken from outside at the display,
# against a bare Qt program of its own.
# Usage: tools/measure/measure_shell.sh <build-dir> [globe-seconds] [warm-runs]
#   globe-seconds 0 stops after the start-up figures.
set -eu
build=${1:?build directory}
seconds=${2:-60}
runs=${3:-15}
probe="$build/tools/measure/shell_probe"
[ -x "$probe" ] || { echo "build the shell_probe target first" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
# All of it in one keyring session, so that its start is nobody's start-up.
if [ -z "${QUINDLE_MEASURE_KEYRING:-}" ]; then
    QUINDLE_MEASURE_KEYRING=1 exec "$here/../../tests/integration/with-keyring.sh" "$here/measure_shell.sh" "$@"
fi
. "$here/xvfb.sh"
start_xvfb

# One start-up: the milliseconds from the process's start to each stage, and the processor time up to
# the first frame, on one line.
stages() {
    start=$(date +%s%N)
    "$probe" "$@" 2>/dev/null |
        awk -v start="$start" '/^(main-entered|application-made|root-started|first-frame) / {
            printf "%s=%.1f ", $1, ($2 - start) / 1e6 } /^first-frame-cpu / { printf "%s=%s ", $1, $2 }
            END { print "" }'
}

# The median of one stage over the runs recorded in a file.
median() {
    tr ' ' '\n' <"$1" | awk -F= -v s="$2" '$1 == s { print $2 }' | sort -n |
        awk '{ a[NR] = $1 } END { if (NR) printf "%s %s %s", a[int((NR + 1) / 2)], a[1], a[NR] }'
}

echo "cold: $(stages --startup-only)"
: >"$home/app"
i=0
while [ $i -lt "$runs" ]; do
    stages --startup-only >>"$home/app"
    i=$((i + 1))
done
echo "warm runs: $runs; median milliseconds from process start (min, max):"
for stage in main-entered application-made root-started first-frame first-frame-cpu; do
    set -- $(median "$home/app" "$stage")
    printf "  %-17s %s (min %s, max %s)\n" "$stage" "$1" "$2" "$3"
done

[ "$seconds" -gt 0 ] || exit 0
"$probe" --seconds "$seconds" 2>/dev/null |
    grep -Ev '^(main-entered|application-made|root-started|first-frame|first-frame-cpu|route) '
