#!/usr/bin/env bash
# Run by tools/windows/dashboard_screenshot.sh inside xvfb-run: starts the client, takes the sign-in
# screen, presses "Sign in", waits for the browser's approval to reach the client and takes the
# dashboard. Each wait has a limit and says what it waited for.
set -uo pipefail
: "${QUINDLE_CLIENT:?}" "${QUINDLE_OUT:?}" "${QUINDLE_STATE:?}"
# Where "Sign in" and the finder offer's "Maybe later" sit in the 900 x 700 window.
sign_in_button=(680 362)
maybe_later=(449 503)

fail() {
    cat "$QUINDLE_STATE/client.log" "$QUINDLE_BROWSER_LOG" >&2 2>/dev/null
    xwd -root -silent | convert xwd:- "$QUINDLE_STATE/failed.png" 2>/dev/null &&
        cp "$QUINDLE_STATE/failed.png" "$QUINDLE_OUT/windows-wine-failed.png"
    echo "dashboard_screenshot: $*" >&2
    exit 1
}

# wait_for SECONDS WHAT COMMAND...: until the command succeeds.
wait_for() {
    local limit=$1 what=$2
    shift 2
    local waited=0
    until "$@"; do
        kill -0 "$client" 2>/dev/null || fail "the client ended while waiting for $what"
        [ "$waited" -lt $((limit * 2)) ] || fail "no $what within $limit s"
        sleep 0.5
        waited=$((waited + 1))
    done
}

window_shown() { window=$(xdotool search --onlyvisible --name '^Quindle$' 2>/dev/null | head -1) && [ -n "$window" ]; }
approved() { grep -q '^landed on http://127.0.0.1:.*/callback' "$QUINDLE_BROWSER_LOG" 2>/dev/null; }

# The window alone, without the empty screen around it.
take() {
    local geometry x y width height
    geometry=$(xdotool getwindowgeometry --shell "$window") || fail "the window is gone"
    eval "$geometry"
    x=$X y=$Y width=$WIDTH height=$HEIGHT
    xwd -root -silent | convert xwd:- -crop "${width}x${height}+${x}+${y}" +repage "$QUINDLE_OUT/$1" ||
        fail "could not save $1"
    echo "Screenshot: $QUINDLE_OUT/$1 (${width}x${height})"
}

wine "$QUINDLE_CLIENT" -platform windows >"$QUINDLE_STATE/client.log" 2>&1 &
client=$!
window=
wait_for 120 "window \"Quindle\"" window_shown
# The splash and the first requests, then the signed-out screen.
sleep 6
take windows-wine-sign-in.png

eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + sign_in_button[0])) $((Y + sign_in_button[1])) click 1
wait_for 60 "approval through the browser" approved
cat "$QUINDLE_BROWSER_LOG"
# The session stored, the account and the locations loaded, the dashboard painted.
sleep 12
take windows-wine-finder-offer.png
# The offer of the protocol finder comes up on a first dashboard; a person puts it off.
xdotool mousemove $((X + maybe_later[0])) $((Y + maybe_later[1])) click 1
sleep 3
take windows-wine-dashboard.png
# What the client said about its requests.
grep 'QuindleVPN' "$QUINDLE_STATE/client.log" | head -40
kill "$client" 2>/dev/null
exit 0
