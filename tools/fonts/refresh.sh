#!/usr/bin/env bash
# Refreshes the shipped fonts in assets/fonts from the npm packages @fontsource/instrument-sans and
# @fontsource/outfit: the Latin cuts at weights 400, 500 and 600, and each family's licence text.
# The packages ship WOFF2 only; the files are unpacked to plain TrueType, which every platform's font
# database loads (Windows' GDI font loader does not read WOFF2). Run by hand; the build never runs it.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib/common.sh"

version=5.3.0
packages=(woff2)
ensure_packages

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="$root/assets/fonts"

unpack() { # package file-stem family
    local package=$1 stem=$2 family=$3
    (cd "$work" && npm pack --silent "@fontsource/$package@$version" >/dev/null)
    mkdir -p "$work/$package"
    tar -xzf "$work/fontsource-$package-$version.tgz" -C "$work/$package"
    for weight in 400 500 600; do
        cp "$work/$package/package/files/$stem-latin-$weight-normal.woff2" "$work/$family-$weight.woff2"
        woff2_decompress "$work/$family-$weight.woff2" >/dev/null
        install -m 0644 "$work/$family-$weight.ttf" "$out/$family-latin-$weight.ttf"
    done
    install -m 0644 "$work/$package/package/LICENSE" "$out/$family-OFL.txt"
}

unpack instrument-sans instrument-sans InstrumentSans
unpack outfit outfit Outfit
echo "Fonts written to $out"
