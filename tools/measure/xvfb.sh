# Sourced by the measuring scripts: start_xvfb starts Xvfb on a free display and points what the
# script runs next at it, with a private home (in $home, free for the script's own files too) so that
# nothing the probes store lands in the user's. Xvfb and the home go when the script ends.

start_xvfb() {
    home=$(mktemp -d)
    # Xvfb picks a free display and names it on the descriptor it is given.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$home/display" >/dev/null 2>&1 &
    xvfb=$!
    trap stop_xvfb EXIT
    # Interrupted, the script still leaves through its clean-up, once.
    trap 'exit 130' INT
    trap 'exit 143' TERM
    while [ ! -s "$home/display" ]; do
        # An Xvfb that could not start would otherwise be waited for forever.
        kill -0 $xvfb 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
        sleep 0.1
    done
    DISPLAY=":$(cat "$home/display")"
    export DISPLAY QT_QPA_PLATFORM=xcb
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home"
}

# Under set -e a failing command ends an exit trap early, so an Xvfb that is already gone must not keep
# the home from going. Waiting for Xvfb lets the display go with it, before the next run wants one.
stop_xvfb() {
    kill "$xvfb" 2>/dev/null || :
    wait "$xvfb" 2>/dev/null || :
    rm -rf "$home"
}
