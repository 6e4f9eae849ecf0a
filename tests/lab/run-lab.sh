#!/usr/bin/env bash
# Runs the lab test with a safety net: whatever way the test ends, the lab's namespaces, daemons and
# folders go with it. Without root it says why and counts as skipped (exit code 77).
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the lab makes network namespaces, which needs root (run scripts/lab as root)"
    exit 77
fi
trap '"$here/labnet.sh" clean; rm -rf /tmp/quindle-lab.* 2>/dev/null' EXIT
"$@"
