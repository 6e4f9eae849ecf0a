# Running the Windows build under Wine without a display or a person: used by scripts/windows.
# shellcheck shell=bash

# The folders of the mingw-w64 runtime DLLs (posix threads) the Windows programs load.
mingw_runtime_dirs=(/usr/lib/gcc/x86_64-w64-mingw32/12-posix /usr/x86_64-w64-mingw32/lib)

# A Windows path for a path of this machine: Wine's Z: drive is the root.
windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

# wine_prefix_ready FOLDER: a private Wine prefix, made once and reused, whose programs run on Qt's
# offscreen platform unless told otherwise. No dialog ever opens: Wine's offers to install Mono and
# Gecko are turned off with their DLLs, and nothing is logged.
wine_prefix_ready() {
    export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # No X display: Wine's own windows (none are expected) would otherwise appear on the user's desktop.
    unset DISPLAY
    if [ ! -f "$WINEPREFIX/.quindle-ready" ]; then
        rm -rf "$WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        echo "Making the Wine prefix $WINEPREFIX"
        wine wineboot -i >"$WINEPREFIX.log" 2>&1 || { cat "$WINEPREFIX.log"; echo "wineboot -i failed" >&2; return 1; }
        # Wine passes no QT_* variable on from here: the tests' offscreen platform is the Windows
        # user's environment instead (a program given -platform still uses that one).
        wine reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /t REG_SZ /d offscreen /f >>"$WINEPREFIX.log" 2>&1
        wineserver -w
        touch "$WINEPREFIX/.quindle-ready"
    fi
}

# wine_path_for_tests QT_PREFIX: Windows finds DLLs on PATH; the test programs load Qt's and
# QtKeychain's from the cache and the compiler's runtime from the toolchain.
wine_path_for_tests() {
    local path
    path=$(windows_path "$1/bin")
    for folder in "${mingw_runtime_dirs[@]}"; do
        path+=";$(windows_path "$folder")"
    done
    export WINEPATH=$path
}

# wine_check_installer INSTALLER: installs silently into a folder of its own, starts the installed
# client on Qt's Windows platform under Xvfb and waits for its window, then uninstalls silently; each
# step is checked. With QUINDLE_WINDOWS_SCREENSHOT=FILE.png the window is also taken as a picture.
wine_check_installer() {
    local installer=$1
    local target="$WINEPREFIX/drive_c/QuindleCheck"
    rm -rf "$target"
    # The installed client must find everything in its own folder, not on the tests' PATH.
    (
        unset WINEPATH
        wine "$installer" /S "/D=C:\\QuindleCheck" || { echo "the installer failed" >&2; exit 1; }
        wineserver -w
        [ -f "$target/quindle.exe" ] || { echo "the installer put no quindle.exe in $target" >&2; exit 1; }
        echo "Installed: $(find "$target" -type f | wc -l) files, $(du -sh "$target" | cut -f1)"
        [ -z "${QUINDLE_WINDOWS_SCREENSHOT:-}" ] || install_missing x11-apps imagemagick
        xvfb-run -a -s "-screen 0 1280x800x24" bash "$root/scripts/lib/wine-window" "$target/quindle.exe" \
            "${QUINDLE_WINDOWS_SCREENSHOT:-}" || exit 1
        wineserver -k || true
        wineserver -w
        wine "$target/Uninstall.exe" /S || { echo "the uninstaller failed" >&2; exit 1; }
        wineserver -w
        # The uninstaller copies itself away and returns at once; the copy removes the files.
        local left=60
        while [ -f "$target/quindle.exe" ] && [ "$left" -gt 0 ]; do
            sleep 1
            left=$((left - 1))
        done
        [ ! -f "$target/quindle.exe" ] || { echo "the uninstaller left quindle.exe behind" >&2; exit 1; }
        echo "Uninstalled"
    )
}
