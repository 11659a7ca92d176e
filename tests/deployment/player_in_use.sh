#!/usr/bin/env bash
# The installed player in one long session of use, against the local test service under the X
# display the tests run on, pressed with xdotool.
# First, after each way a playback can end (the programme played to its end, stopped, shown full
# screen and back, replaced by a media that cannot be opened), each command that opens a window
# (the context menu's 打开文件 and 在线升级, the play button with nothing loaded): the window must
# show and the player must run on. Every cell plays a programme of its own, all in the one session;
# a player that ends is started again for the next cell.
# Then, after full screen and back, each way the advertisement comes back over the video (stop,
# pause, the end of the programme, a media that cannot be opened, the end reached while full
# screen): the centre of the video area must show the advertisement, not the black of the video's
# own window.
# Skips (status 77) without an X display, xdotool or ffmpeg, and where the service's port is taken.
# Arguments: the cmake program, the build folder, the configured web server (host:port). The
# screens of the second part are kept as BUILD/player_in_use_<case>.png.
set -euo pipefail
export CMAKE=$1
build=$2 server=$3
source "$(dirname "${BASH_SOURCE[0]}")/script_parts.sh"
need_x
command -v ffmpeg >/dev/null || skip "ffmpeg is missing (tools/setup.sh installs it)"
[[ $server =~ ^127\.0\.0\.1:([0-9]+)$ ]] || skip "the configured service $server is not on this machine"
port=${BASH_REMATCH[1]}

install_program_folder "$build"
log=$work/player.log
# A media file of a known type that is no media.
head -c 65536 /dev/zero | tr '\0' 'x' >"$work/broken.wmv"

start_service "$build" "$port" "$work/service.log"
fake_dbus_launch "$work"

# Starts the installed player and waits for its two windows and the advertisement over the video.
start() {
    start_player "$prefix" "$work" "$log"
    window=$(find_window zelmora) || fail "the player's window did not show"
    portal=$(find_window "Zelmora ") || fail "the portal's window did not show"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    wx=$X wy=$Y wh=$HEIGHT
    advertisement_shown 30 || fail "the advertisement was not drawn"
    sleep 1
}

# Waits up to SECONDS for a visible top-level window of the program named NAME; prints its id.
window_named() {
    local name=$1 seconds=$2 w
    for _ in $(seq $((seconds * 4))); do
        for w in $(xdotool search --maxdepth 1 --onlyvisible --class zelmora 2>/dev/null); do
            [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$name" ] && { echo "$w"; return 0; }
        done
        kill -0 "$player" 2>/dev/null || return 1
        sleep 0.25
    done
    return 1
}

# Waits up to SECONDS until no visible window is named NAME.
window_gone() {
    local name=$1 seconds=$2
    for _ in $(seq $((seconds * 4))); do
        window_named "$name" 0 >/dev/null || return 0
        sleep 0.25
    done
    return 1
}

# The visible top-level windows of the program, one id a line, sorted.
program_windows() {
    xdotool search --maxdepth 1 --onlyvisible --class zelmora 2>/dev/null | sort
}

# The context menu over the video, its item of the given place (separators not counted). The
# keys wait until the menu is up: keys sent before reach the window under it.
menu_item() {
    local before
    before=$(program_windows)
    xdotool mousemove --window "$window" 220 163 click 3
    for _ in $(seq 40); do
        [ -n "$(comm -13 <(echo "$before") <(program_windows))" ] && break
        sleep 0.25
    done
    sleep 0.3
    xdotool key --delay 80 --repeat "$1" Down
    xdotool key Return
}
open_item=1 fullscreen_item=4 update_item=7

# The control bar's buttons, 41 pixels at the window's foot.
press_play() { xdotool mousemove --window "$window" 34 $((wh - 19)) click 1; }
press_stop() { xdotool mousemove --window "$window" 72 $((wh - 19)) click 1; }

# A programme link of the portal (its second one, "城市夜景") plays the test clip of 3 seconds.
play_programme() {
    xdotool mousemove --window "$portal" 70 193 click 1
    video_green yes 20
}

# Opens FILE through the context menu's open dialog.
open_file() {
    menu_item $open_item
    window_named 打开 10 >/dev/null || return 1
    sleep 0.5
    xdotool type --delay 10 "$1"
    xdotool key Return
    window_gone 打开 10
}

full_screen_and_back() {
    menu_item $fullscreen_item
    sleep 1.5
    xdotool key Escape
    sleep 1
}

# The ways a playback ends, each from a programme playing.
after_end() { play_programme && video_green no 20; }
after_stop() { play_programme && press_stop && sleep 1; }
after_full_screen() { play_programme && full_screen_and_back && video_green no 20; }
after_failed_media() { play_programme && open_file "$work/broken.wmv" && sleep 2; }

# The commands, each leaving the name of the window it must show in shown.
command_open() { menu_item $open_item; shown=打开; }
command_update() { menu_item $update_item; shown=信息提示; }
command_play() { press_stop; sleep 0.5; press_play; shown=打开; }

# Whether the player runs; a player that ended is noted and started again.
runs() {
    kill -0 "$player" 2>/dev/null && return 0
    local status=0
    wait "$player" || status=$?
    echo "    the player ended with status $status: $(grep -m1 -A1 'X Error' "$log" | xargs || true)"
    start
    return 1
}

start
failures=()
for state in end stop full_screen failed_media; do
    for command in open update play; do
        cell="after_$state x $command"
        if ! "after_$state" || ! runs; then
            failures+=("$cell: the playback did not end as it should")
            runs || true
            continue
        fi
        "command_$command"
        if ! window_named "$shown" 10 >/dev/null; then
            failures+=("$cell: no window \"$shown\"")
            # A menu or window left open would take the next cell's presses.
            xdotool key Escape
            runs || true
            continue
        fi
        sleep 0.5
        # To the window with the keyboard's focus: the dialog or box just shown.
        xdotool key Escape
        window_gone "$shown" 10 || failures+=("$cell: \"$shown\" did not close")
        sleep 0.5
        if runs; then
            echo "$cell: \"$shown\" shown, the player runs"
        else
            failures+=("$cell: the player ended")
        fi
    done
done

# The advertisement's centre: not the black (#000000) of the video's own window.
centre_drawn() {
    local case=$1
    ffmpeg -loglevel error -y -f x11grab -video_size 1280x1024 -i "$DISPLAY" -frames:v 1 \
        "$build/player_in_use_$case.png" || true
    grab 220 163 1 1 "$work/centre.rgb" || return 1
    local pixel
    pixel=$(od -An -v -tu1 "$work/centre.rgb" | xargs)
    echo "$case: the video area's centre is rgb($pixel)"
    [ "$pixel" != "0 0 0" ]
}
ads_after_stop() { play_programme && full_screen_and_back && press_stop && sleep 1.5; }
ads_after_pause() { play_programme && full_screen_and_back && press_play && sleep 1.5; }
ads_after_end() { play_programme && full_screen_and_back && video_green no 20 && sleep 1; }
ads_after_failed_media() {
    play_programme && full_screen_and_back && open_file "$work/broken.wmv" && sleep 2
}
ads_after_end_in_full_screen() {
    play_programme && menu_item $fullscreen_item && sleep 5 && xdotool key Escape && sleep 1.5
}
for case in stop pause end failed_media end_in_full_screen; do
    if ! "ads_after_$case"; then
        failures+=("advertisement after full screen, $case: the playback did not go as it should")
    elif ! centre_drawn "$case"; then
        failures+=("advertisement after full screen, $case: the video area is black")
    fi
    runs || failures+=("advertisement after full screen, $case: the player ended")
    # Whatever was left playing or paused ends before the next case.
    press_stop
    sleep 1
done

check_no_dbus_launch "$work" "the player"
if [ ${#failures[@]} -gt 0 ]; then
    printf '%s\n' "${failures[@]}" >&2
    fail "${#failures[@]} failures"
fi
echo "PASS"
