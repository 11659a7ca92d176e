#!/usr/bin/env bash
# The installed updater, run as a process in a program folder made by the install step, installs
# a release signed with zelmora-publish and served on port 80 of a loopback address: the wizard is
# pressed through with xdotool under the X display the tests run on. It runs without a session
# bus and must not start one. Skips (status 77) without
# root, an X display or xdotool, and where port 80 of the address cannot be bound.
# Arguments: the cmake program, the build folder, the source folder. The screen during the pass
# is kept as BUILD/update_end_to_end.png.
set -euo pipefail
export CMAKE=$1
build=$2 source=$3
address=127.0.91.80
source "$(dirname "${BASH_SOURCE[0]}")/script_parts.sh"
[ "$(id -u)" = 0 ] || skip "binding port 80 needs root"
need_x

work=$(mktemp -d)
log=$work/updater.log
updater=
STAGE_SERVICE_PID=
cleanup() {
    [ -n "$updater" ] && kill "$updater" 2>/dev/null || true
    [ -n "$STAGE_SERVICE_PID" ] && kill "$STAGE_SERVICE_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fake_dbus_launch "$work"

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

# Runs the installed updater, presses "下一步", waits until the files named as arguments are in
# update/ as released, then presses "完成升级" (until then the button is disabled and a press does
# nothing) and confirms the error box if one shows. Leaves the updater's exit status in status.
# The screen after the first pass is kept as the test's screenshot.
shot=$build/update_end_to_end.png
downloaded() {
    local f
    for f; do cmp -s "$release/$f" "$prefix/update/$f" || return 1; done
}
update_once() {
    rm -f "$work/started" "$prefix/update/update.ini"
    # Real X windows: xdotool cannot see offscreen ones.
    env -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS PATH="$work/bin:$PATH" \
        "$prefix/zelmora-update" >"$work/updater.log" 2>&1 &
    updater=$!
    local window _
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zelmora' | head -1) ||
        fail "the wizard's window did not show"
    # The next button's middle, in the window's own pixels. A click that comes before the window
    # takes input is lost: it is made again until the pass has fetched its description anew
    # (later clicks could start the installation).
    xdotool mousemove --window "$window" 295 235 click 1
    for i in $(seq 600); do
        if [ ! -e "$prefix/update/update.ini" ] && [ $((i % 20)) = 0 ]; then
            xdotool mousemove --window "$window" 295 235 click 1 2>/dev/null || true
        fi
        downloaded "$@" && break
        sleep 0.1
    done
    downloaded "$@" || fail "the pass did not download $*: $(ls -R "$prefix/update")"
    sleep 1
    if [ -n "$shot" ]; then
        ffmpeg -loglevel error -f x11grab -i "$DISPLAY" -frames:v 1 -y "$shot" ||
            echo "no screenshot taken"
        shot=
    fi
    local box
    for _ in $(seq 60); do
        kill -0 "$updater" 2>/dev/null || break
        box=$(xdotool search --onlyvisible --name '^错误提示$' 2>/dev/null | head -1) || true
        if [ -n "$box" ]; then
            xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
        else
            xdotool mousemove --window "$window" 295 235 click 1 2>/dev/null || true
        fi
        sleep 0.5
    done
    status=0
    wait "$updater" || status=$?
    updater=
}
wait_until_started() {
    local _
    for _ in $(seq 100); do
        [ -f "$work/started" ] && return 0
        sleep 0.1
    done
    fail "the program named by exe was not started"
}

files=(message1.html pages/news.txt pages/data.bin)
update_once "${files[@]}"
[ "$status" = 0 ] || fail "the updater ended with status $status"

for f in "${files[@]}"; do
    cmp -s "$release/$f" "$prefix/$f" || fail "$f was not installed as released"
done
cmp -s "$work/old_message1.html" "$prefix/backup/message1.html.bak" ||
    fail "no backup of message1.html"
left=$(cd "$prefix/update" && find . -mindepth 1 ! -name update.ini)
[ -z "$left" ] || fail "update/ still holds: $left"
[ -f "$prefix/update/update.ini" ] || fail "update/update.ini is gone"
wait_until_started

# A newer news.txt whose backup cannot be made (a file stands where its folder in backup/ goes):
# nothing is replaced, the download stays, the program is started all the same, and the updater
# ends with a failure.
cp "$prefix/pages/news.txt" "$work/old_news.txt"
printf 'newer news\n' >"$release/pages/news.txt"
touch -d '+1 minute' "$release/pages/news.txt"
publish_release "$build" "$work" || fail "the newer release could not be signed"
printf 'in the way\n' >"$prefix/backup/pages"
update_once pages/news.txt
[ "$status" = 1 ] || fail "a failed installation ended with status $status"
cmp -s "$work/old_news.txt" "$prefix/pages/news.txt" || fail "news.txt was replaced"
cmp -s "$release/pages/news.txt" "$prefix/update/pages/news.txt" ||
    fail "the download of news.txt was not kept"
wait_until_started
check_no_dbus_launch "$work" "the updater"
echo "ok"
