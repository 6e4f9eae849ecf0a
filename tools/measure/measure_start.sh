#!/bin/sh
# Start-up and weight of the client itself, timed from outside at the display, beside a bare Qt Widgets
# program and a peer, in turn (first_pixels.py): from the fork to the first pixels reaching the X
# server and to the first usable screen, and the resident memory two seconds after it, all with the
# desktop keyring (gnome-keyring in a private D-Bus session, as the keyring tests have it).
#   round 1  a device with nothing stored: the client's usable screen is the login screen (its Sign in
#            button drawn)
#   round 2  a signed-in user with a fresh membership: the usable screen is the dashboard (its
#            sidebar drawn)
# The peer, in the signed-out round, is NetworkManager's connection editor (Debian's
# network-manager-gnome), started the same way; it needs NetworkManager (network-manager), which runs
# here on a private system bus of its own, managing no device. Left out when either is not installed.
# Debian's own Python runs the timer (python3-xlib). Measure a Release build.
# Usage: tools/measure/measure_start.sh <build-dir> [runs] [other-build-dir ...]
#   other build folders (another commit's client, say) join both rounds, in turn with the rest, each
#   named after its folder.
set -eu
build=${1:?build directory}
runs=${2:-20}
shift 2 2>/dev/null || shift $#
here=$(cd "$(dirname "$0")" && pwd)
client="$build/src/ui/quindle"
bare="$build/tools/measure/bare_window"
probe="$build/tools/measure/shell_probe"
for program in "$client" "$bare" "$probe"; do
    [ -x "$program" ] || { echo "build $program first" >&2; exit 1; }
done

. "$here/xvfb.sh"
start_xvfb

# Window-relative pixels that only the finished screen has: the white Sign in button of the login
# screen, the white sidebar of the dashboard (the splash is brand blue at both).
login="540,350,ffffff"
dashboard="250,650,ffffff"
# Each client program as first_pixels.py takes it, for one of the two pixels.
clients() {
    printf '%s\n' "--program=quindle|$client|$1|memory"
    for other in $others; do
        printf '%s\n' "--program=$(basename "$other")|$other/src/ui/quindle|$1|memory"
    done
}
others="$*"
peer=
if command -v nm-connection-editor >/dev/null && [ -x /usr/sbin/NetworkManager ]; then
    mkdir -p "$home/nm/connections"
    cat >"$home/nm/bus.conf" <<BUS
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$home/nm/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
  </policy>
</busconfig>
BUS
    printf '[main]\nno-auto-default=*\n[keyfile]\nunmanaged-devices=*\npath=%s\n' "$home/nm/connections" \
        >"$home/nm/nm.conf"
    dbus-daemon --config-file="$home/nm/bus.conf" --fork --print-pid >"$home/nm/bus.pid"
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$home/nm/bus"
    /usr/sbin/NetworkManager --no-daemon --config="$home/nm/nm.conf" \
        --state-file="$home/nm/state" >/dev/null 2>&1 &
    echo $! >"$home/nm/nm.pid"
    # Both go before Xvfb and the home do.
    trap 'kill $(cat "$home/nm/nm.pid") $(cat "$home/nm/bus.pid") 2>/dev/null || :; stop_xvfb' EXIT
    sleep 2
    peer="--program=nm-connection-editor|nm-connection-editor||memory"
fi

signedOut=$(clients "$login")
signedIn=$(clients "$dashboard")
"$here/../../tests/integration/with-keyring.sh" sh -c '
    set -eu
    IFS="
"
    echo "signed out:"
    /usr/bin/python3 "$1" --runs "$2" --program="bare|$3||memory" $5 ${7:+"$7"}
    "$4" --store-session >/dev/null 2>&1
    echo "signed in, fresh membership:"
    /usr/bin/python3 "$1" --runs "$2" --program="bare|$3||memory" $6
' measure "$here/first_pixels.py" "$runs" "$bare" "$probe" "$signedOut" "$signedIn" "$peer"
