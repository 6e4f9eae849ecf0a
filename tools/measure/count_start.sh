#!/bin/sh
# Processor instructions from the start to the first pixels, which a busy machine does not blur: the
# client and the bare Qt Widgets program each run once under callgrind, ended (SIGUSR2, which neither
# handles) as their first pixels reach the display (first_pixels.py). Prints each program's total and keeps the profiles
# (callgrind_annotate them) in the given folder.
# Usage: tools/measure/count_start.sh <build-dir> [profile-folder]
set -eu
build=${1:?build directory}
out=${2:-$(mktemp -d)}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xvfb.sh"
start_xvfb
mkdir -p "$out"
"$here/../../tests/integration/with-keyring.sh" /usr/bin/python3 "$here/first_pixels.py" --runs 1 --limit 120 --end-signal USR2 \
    --wrap "valgrind --tool=callgrind --callgrind-out-file=$out/callgrind.%p" \
    --program="bare|$build/tools/measure/bare_window" --program="quindle|$build/src/ui/quindle" >/dev/null
for profile in "$out"/callgrind.*; do
    printf '%s %s instructions\n' "$(sed -n 's/^cmd: //p' "$profile" | head -1)" \
        "$(sed -n 's/^totals: //p; s/^summary: //p' "$profile" | head -1)"
done
echo "profiles in $out"
