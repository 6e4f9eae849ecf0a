# Shared by scripts/run and scripts/test: installs what is missing and builds.
# shellcheck shell=bash

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Debian 12 packages the client, its tests and its benchmarks need.
packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
    qcoro-qt6-dev qtkeychain-qt6-dev nlohmann-json3-dev libbenchmark-dev libxcb1-dev
    xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools openvpn openssl
    chromium chromium-driver
    # The lab (tests/lab): strongSwan with user-space ESP and EAP-MSCHAPv2, nftables, a resolver.
    strongswan-swanctl strongswan-charon strongswan-pki libstrongswan-standard-plugins
    libstrongswan-extra-plugins libcharon-extra-plugins libcharon-extauth-plugins
    nftables dnsmasq-base iproute2 python3
    # The start-up timer of tools/measure (X Damage from Python).
    python3-xlib
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# install_missing PACKAGE...: installs those of the packages that are not installed yet. Another
# apt run at the same time (another checkout's script) is waited for rather than failed on.
install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    as_root apt-get -o DPkg::Lock::Timeout=600 update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
        --no-install-recommends "${missing[@]}"
}

ensure_packages() {
    install_missing "${packages[@]}"
}

# build DIR [cmake options...]: configures once, then lets ninja do only what changed.
build() {
    local dir=$1
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug "$@"
    fi
    cmake --build "$dir" -j "$(nproc)"
}
