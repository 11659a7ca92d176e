#!/usr/bin/env bash
# The installed player run by root with the web engine's sandbox on (nothing in the environment
# switches it off): the engine cannot start there, and the player says so in a box of its own,
# then ends with status 1 once the box is closed. The screen with the box is kept as
# BUILD/player_as_root.png.
# Skips (status 77) without an X display, xdotool or ffmpeg, and when not run by root.
# Arguments: the cmake program, the build folder.
set -euo pipefail
export CMAKE=$1
build=$2
source "$(dirname "${BASH_SOURCE[0]}")/script_parts.sh"
need_x
command -v ffmpeg >/dev/null || skip "ffmpeg is missing (tools/setup.sh installs it)"
[ "$(id -u)" = 0 ] || skip "not run by root"

install_program_folder "$build"
log=$work/player.log

fake_dbus_launch "$work"
(cd "$prefix" && exec env -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS \
    -u QTWEBENGINE_CHROMIUM_FLAGS -u QTWEBENGINE_DISABLE_SANDBOX PATH="$work/bin:$PATH" \
    ./zelmora) >"$log" 2>&1 &
player=$!

box=
for _ in $(seq 60); do
    box=$(xdotool search --maxdepth 1 --onlyvisible --name '^Zelmora$' 2>/dev/null | head -1) || true
    [ -n "$box" ] && break
    kill -0 "$player" 2>/dev/null || fail "the player ended without a box"
    sleep 0.5
done
[ -n "$box" ] || fail "no box showed"
sleep 0.5
ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 "$build/player_as_root.png" ||
    true
xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key Return
status=0
for _ in $(seq 40); do
    kill -0 "$player" 2>/dev/null || break
    sleep 0.25
done
kill -0 "$player" 2>/dev/null && fail "the player runs on after the box"
wait "$player" || status=$?
player=
[ "$status" = 1 ] || fail "the player ended with status $status, not 1"
grep -q "without --no-sandbox" "$log" && fail "the web engine started and refused"
echo "ok: the box showed and the player ended with status 1"
