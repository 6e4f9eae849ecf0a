#!/usr/bin/env bash
# The Windows client built for the demo service, signed in for real under Wine and Xvfb, and its
# screens taken as pictures: the sign-in screen and the signed-in dashboard.
#
# The demo service runs on this machine on its own ports (its locations are listed only with its
# OpenVPN offer, so it is not started with --no-openvpn; run by a user who cannot make tun devices
# its servers do not start, which a disconnected dashboard does not need); Wine's programs share the
# machine's network and reach it on 127.0.0.1. The client
# runs on Qt's Windows platform. "Sign in" is pressed with xdotool; the client asks the Windows shell
# to open the authorisation page, Wine's winebrowser hands the address to tools/windows/demo-browser,
# which approves on the page as a person would and follows the redirect to the client's loopback
# server. Nothing is stored beforehand: the prefix's saved sessions and preferences are wiped first.
#
#   tools/windows/dashboard_screenshot.sh [OPTIONS]
#     --client EXE     the demo build's quindle.exe (default build-windows-demo/src/ui/quindle.exe)
#     --demo PROGRAM   the Linux demo service (default build-demo/demo/quindle-demo)
#     --qt PREFIX      Qt for Windows (default: the one qt-6.4.2-mingw-posix-* in the cache)
#     --prefix DIR     the Wine prefix to use, made once (default: wine-dashboard beside the client's build)
#     --out DIR        where the pictures go (default docs/screenshots)
#
# Build the client with the toolchain and options of scripts/windows plus -C demo/client-settings.cmake.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/common.sh"
source "$root/scripts/lib/wine.sh"

client=$root/build-windows-demo/src/ui/quindle.exe
demo=$root/build-demo/demo/quindle-demo
qt=
prefix=
out=$root/docs/screenshots
while [ $# -gt 0 ]; do
    case $1 in
    --client) client=$2 ;;
    --demo) demo=$2 ;;
    --qt) qt=$2 ;;
    --prefix) prefix=$2 ;;
    --out) out=$2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
    esac
    shift 2
done
if [ -z "$qt" ]; then
    cache=${QUINDLE_CACHE_DIR:-$([ "$(id -u)" -eq 0 ] && echo /var/cache/quindle || echo "${XDG_CACHE_HOME:-$HOME/.cache}/quindle")}
    qt=$(find "$cache" -maxdepth 1 -type d -name 'qt-6.4.2-mingw-posix-*' ! -name '*.partial' | head -1)
fi
[ -f "$client" ] || { echo "no client at $client" >&2; exit 1; }
[ -x "$demo" ] || { echo "no demo service at $demo" >&2; exit 1; }
[ -f "$qt/bin/Qt6Core.dll" ] || { echo "no Qt for Windows at '$qt' (run scripts/windows --build first)" >&2; exit 1; }
# Wine takes only absolute prefixes, and the programs are started from other folders.
client=$(realpath "$client")
demo=$(realpath "$demo")
[ -n "$prefix" ] || prefix=$(dirname "$(dirname "$(dirname "$client")")")/wine-dashboard
prefix=$(realpath -m "$prefix")
install_missing xvfb xauth xdotool x11-utils x11-apps imagemagick curl
mkdir -p "$out"

state=$(mktemp -d)
demo_pid=
cleanup() {
    [ -z "$demo_pid" ] || kill -TERM "$demo_pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    rm -rf "$state"
}
trap cleanup EXIT

"$demo" --ready-file "$state/ready" --stop-with $$ >"$state/demo.log" 2>&1 &
demo_pid=$!
for _ in $(seq 100); do
    [ -e "$state/ready" ] && break
    kill -0 "$demo_pid" 2>/dev/null || { cat "$state/demo.log" >&2; echo "the demo service did not start" >&2; exit 1; }
    sleep 0.1
done
[ -e "$state/ready" ] || { echo "the demo service did not answer within 10 s" >&2; exit 1; }

wine_prefix_ready "$prefix"
wine_path_for_tests "$qt"
# A fresh user: no session in the Credential Manager (Wine keeps it in the registry), no preferences.
wine reg delete 'HKCU\Software\Wine\Credential Manager' /f >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Quindle"
# The shell's browser for http addresses: winebrowser tries the programs of this list in turn.
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /t REG_SZ /d "$here/demo-browser" /f >/dev/null
wineserver -w
export QUINDLE_BROWSER_LOG=$state/browser.log

QUINDLE_CLIENT=$client QUINDLE_OUT=$out QUINDLE_STATE=$state \
    xvfb-run -a -s "-screen 0 1280x800x24" bash "$here/dashboard_steps.sh"
