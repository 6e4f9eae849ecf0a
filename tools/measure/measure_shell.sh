#!/bin/sh
# Start-up, memory and CPU of the shell under Xvfb, as the quality bars ask:
#   process start to the splash's first painted frame (cold, then the median of warm starts), beside
#   a bare Qt Widgets window of the same size started in turn with it, and the ratio of the two;
#   resident memory on the login screen, the globe's repaints per second and the CPU over 60 s,
#   and what still paints or ticks while the window is hidden.
# Usage: tools/measure/measure_shell.sh <build-dir> [globe-seconds] [warm-runs]
#   globe-seconds 0 stops after the start-up figures.
set -eu
build=${1:?build directory}
seconds=${2:-60}
runs=${3:-15}
probe="$build/tools/measure/shell_probe"
[ -x "$probe" ] || { echo "build the shell_probe target first" >&2; exit 1; }

. "$(dirname "$0")/xvfb.sh"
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
: >"$home/bare"
# In turn, so that whatever else the machine does falls on both alike.
i=0
while [ $i -lt "$runs" ]; do
    stages --bare >>"$home/bare"
    stages --startup-only >>"$home/app"
    i=$((i + 1))
done
echo "warm runs: $runs of each, in turn; median milliseconds from process start (min, max):"
for stage in main-entered application-made root-started first-frame; do
    set -- $(median "$home/app" "$stage")
    printf "  %-17s %s (min %s, max %s)\n" "$stage" "$1" "$2" "$3"
done
set -- $(median "$home/bare" first-frame)
bare=$1
printf "  %-17s %s (min %s, max %s)\n" "bare-window-frame" "$1" "$2" "$3"
set -- $(median "$home/app" first-frame)
app=$1
set -- $(median "$home/app" first-frame-cpu)
appCpu=$1
set -- $(median "$home/bare" first-frame-cpu)
bareCpu=$1
echo "  processor time to the first frame: $appCpu ms, bare window $bareCpu ms"
awk -v app="$app" -v bare="$bare" -v appCpu="$appCpu" -v bareCpu="$bareCpu" 'BEGIN {
    printf "  first frame: %.2f x a bare window (processor time %.2f x)\n", app / bare, appCpu / bareCpu }'

[ "$seconds" -gt 0 ] || exit 0
"$probe" --seconds "$seconds" 2>/dev/null |
    grep -Ev '^(main-entered|application-made|root-started|first-frame|first-frame-cpu) '
