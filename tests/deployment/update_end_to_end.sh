#!/usr/bin/env bash
# The installed updater, run as a process in a program folder made by the install step, installs
# a release signed with zelmora-publish and served on port 80 of a loopback address: the wizard is
# pressed through with xdotool under the X display the tests run on. Skips (status 77) without
# root, an X display or xdotool, and where port 80 of the address cannot be bound.
# Arguments: the cmake program, the build folder, the source folder. The screen during the pass
# is kept as BUILD/update_end_to_end.png.
set -euo pipefail
export CMAKE=$1
build=$2 source=$3
address=127.0.91.80
skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/updater.log" ] && cat "$work/updater.log" >&2
    exit 1
}
[ "$(id -u)" = 0 ] || skip "binding port 80 needs root"
[ -n "${DISPLAY:-}" ] || skip "no X display (the tests run under xvfb-run)"
command -v xdotool >/dev/null || skip "xdotool is missing (tools/setup.sh installs it)"

work=$(mktemp -d)
updater=
STAGE_SERVICE_PID=
cleanup() {
    [ -n "$updater" ] && kill "$updater" 2>/dev/null
    [ -n "$STAGE_SERVICE_PID" ] && kill "$STAGE_SERVICE_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# tosk.ini's exe: a program that says it was started.
printf '#!/bin/sh\necho started >"%s/started"\n' "$work" >"$work/started.sh"
chmod +x "$work/started.sh"

source "$source/tools/update_stage.sh"
staged=0
stage_update "$build" "$work" "$address" "$work/started.sh" || staged=$?
[ "$staged" = 3 ] && skip "port 80 of $address cannot be bound"
[ "$staged" = 0 ] || fail "the release could not be staged"
prefix=$work/Zelmora release=$work/served/release
cp -p "$prefix/message1.html" "$work/old_message1.html"

# Real X windows: xdotool cannot see offscreen ones.
env -u QT_QPA_PLATFORM "$prefix/zelmora-update" >"$work/updater.log" 2>&1 &
updater=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name 'Zelmora在线升级' | head -1) ||
    fail "the wizard's window did not show"
# The next button's middle, in the window's own pixels.
press_next() { xdotool mousemove --window "$window" 295 235 click 1; }

press_next
files=(message1.html pages/news.txt pages/data.bin)
downloaded() {
    local f
    for f in "${files[@]}"; do cmp -s "$release/$f" "$prefix/update/$f" || return 1; done
}
for _ in $(seq 600); do
    downloaded && break
    sleep 0.1
done
downloaded || fail "the pass did not download the release: $(ls -R "$prefix/update")"
sleep 1
ffmpeg -loglevel error -f x11grab -i "$DISPLAY" -frames:v 1 -y "$build/update_end_to_end.png" ||
    echo "no screenshot taken"

# "完成升级" shows once the pass has ended; until then the button is disabled and a press does
# nothing.
for _ in $(seq 60); do
    kill -0 "$updater" 2>/dev/null || break
    press_next 2>/dev/null || true
    sleep 0.5
done
status=0
wait "$updater" || status=$?
updater=
[ "$status" = 0 ] || fail "the updater ended with status $status"

for f in "${files[@]}"; do
    cmp -s "$release/$f" "$prefix/$f" || fail "$f was not installed as released"
done
cmp -s "$work/old_message1.html" "$prefix/backup/message1.html.bak" ||
    fail "no backup of message1.html"
left=$(cd "$prefix/update" && find . -mindepth 1 ! -name update.ini)
[ -z "$left" ] || fail "update/ still holds: $left"
[ -f "$prefix/update/update.ini" ] || fail "update/update.ini is gone"
for _ in $(seq 100); do
    [ -f "$work/started" ] && break
    sleep 0.1
done
[ -f "$work/started" ] || fail "the program named by exe was not started"
echo "ok"
