#!/usr/bin/env bash
# Refreshes the compiled-in country flags (assets/flags/4x3/*.svg, assets/flags.qrc) from the npm
# package flag-icons (MIT) at a pinned version. The files are committed, so a build never needs the
# network; run this only to move to another version. Only the flags of the codes ISO 3166-1 assigns
# (Debian's iso-codes, the list src/ui/widgets/CountryCodes.cpp holds) are kept: the package also
# draws regions, organisations and placeholders (eu, un, xx, gb-eng, arab, ...), which no server's
# country code may turn into a country's flag.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib/common.sh"
packages=(iso-codes)
ensure_packages
version=7.5.0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm init -y >/dev/null && npm install --no-audit --no-fund --silent "flag-icons@$version")
package="$work/node_modules/flag-icons"
rm -rf "$root/assets/flags"
mkdir -p "$root/assets/flags/4x3"
iso=/usr/share/iso-codes/json/iso_3166-1.json
for code in $(python3 -c 'import json, sys; print(" ".join(e["alpha_2"].lower() for e in json.load(open(sys.argv[1]))["3166-1"]))' "$iso"); do
    cp "$package/flags/4x3/$code.svg" "$root/assets/flags/4x3/"
done
cp "$package/LICENSE" "$root/assets/flags/LICENSE"
{
    echo '<!DOCTYPE RCC>'
    echo '<RCC version="1.0">'
    echo '    <qresource prefix="/assets">'
    (cd "$root/assets" && find flags -name '*.svg' | LC_ALL=C sort | sed 's|.*|        <file>&</file>|')
    echo '    </qresource>'
    echo '</RCC>'
} > "$root/assets/flags.qrc"
echo "flag-icons $version: $(find "$root/assets/flags/4x3" -name '*.svg' | wc -l) flags"
