#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring as its Secret
# Service, in a throwaway HOME, so keyring tests never touch the user's own keyring.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- sh -c '
  # A non-empty throwaway password: an empty one makes the daemon wait for a prompter.
  printf throwaway | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' keyring-session "$@"
