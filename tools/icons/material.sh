#!/usr/bin/env bash
# Refreshes the line icons the screens use (assets/icons/material/*.svg, assets/icons.qrc) from the
# npm package @material-design-icons/svg (Apache-2.0) at a pinned version, outlined style unless a
# name says another (filled/settings lands in material/filled/settings.svg). The files are committed;
# add a name to the list and run this to bring in another icon.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
version=0.14.15
names=(
    search shield timer lock lock_open description content_copy check close chevron_right
    favorite favorite_border swap_horiz tv explore check_circle error_outline radio_button_unchecked
    cancel gpp_maybe gpp_good public warning_amber security bolt menu_book logout
    delete_outline open_in_new expand_more info account_circle workspace_premium power_settings_new
    autorenew language arrow_back remove crop_din filter_none filled/settings
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm init -y >/dev/null && npm install --no-audit --no-fund --silent "@material-design-icons/svg@$version")
package="$work/node_modules/@material-design-icons/svg"
rm -rf "$root/assets/icons"
mkdir -p "$root/assets/icons/material"
for name in "${names[@]}"; do
    [[ $name == */* ]] || name="outlined/$name"
    relative=${name#outlined/}
    mkdir -p "$(dirname "$root/assets/icons/material/$relative")"
    cp "$package/$name.svg" "$root/assets/icons/material/$relative.svg"
done
cp "$package/LICENSE" "$root/assets/icons/LICENSE"
{
    echo '<!DOCTYPE RCC>'
    echo '<RCC version="1.0">'
    echo '    <qresource prefix="/assets">'
    for name in "${names[@]}"; do echo "        <file>icons/material/${name#outlined/}.svg</file>"; done
    echo '    </qresource>'
    echo '</RCC>'
} > "$root/assets/icons.qrc"
echo "@material-design-icons/svg $version: ${#names[@]} icons"
