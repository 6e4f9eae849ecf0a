#!/usr/bin/env bash
# Refreshes the compiled-in country flags (assets/flags/4x3/*.svg, assets/flags.qrc) from the npm
# package flag-icons (MIT) at a pinned version. The files are committed, so a build never needs the
# network; run this only to move to another version.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
version=7.5.0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm init -y >/dev/null && npm install --no-audit --no-fund --silent "flag-icons@$version")
package="$work/node_modules/flag-icons"
rm -rf "$root/assets/flags"
mkdir -p "$root/assets/flags/4x3"
cp "$package"/flags/4x3/*.svg "$root/assets/flags/4x3/"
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
