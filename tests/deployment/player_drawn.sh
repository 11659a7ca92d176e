#!/usr/bin/env bash
# The installed player, run as a process against the local test service under the X display the
# tests run on, draws its whole window: the pictures are read back from the X server after the
# advertisement's page has joined the window, while a programme plays, after a click on the
# progress track and after the programme has ended. The parts checked are the ones drawn through
# the window's own native windows beside the video: the control bar and the title buttons. The
# player runs without a session bus and must not start one.
# Skips (status 77) without an X display, xdotool or ffmpeg, and where the service's port is taken.
# Arguments: the cmake program, the build folder, the configured web server (host:port). The
# screen at each check is kept as BUILD/player_drawn_<stage>.png.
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

start_service "$build" "$port" "$work/service.log"
fake_dbus_launch "$work"
start_player "$prefix" "$work" "$log"

window=$(find_window zelmora) || fail "the player's window did not show"
portal=$(find_window "Zelmora ") || fail "the portal's window did not show"
eval "$(xdotool getwindowgeometry --shell "$window")"
wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT

# The skin's control bar (the bottom 41 pixels) and its three title buttons, never black when drawn.
check_drawn() {
    local stage=$1
    ffmpeg -loglevel error -y -f x11grab -video_size "${ww}x${wh}" -i "$DISPLAY+$wx,$wy" \
        -frames:v 1 "$build/player_drawn_$stage.png" || true
    grab 0 $((wh - 41)) "$ww" 41 "$work/bar.rgb" || fail "$stage: the window could not be read back"
    grab $((ww - 63)) 4 59 17 "$work/buttons.rgb" || fail "$stage: the window could not be read back"
    local bar buttons
    bar=$(share "$work/bar.rgb" black) buttons=$(share "$work/buttons.rgb" black)
    echo "$stage: black in the control bar ${bar}%, in the title buttons ${buttons}%"
    [ "$bar" -lt 50 ] || fail "$stage: the control bar is black"
    [ "$buttons" -lt 50 ] || fail "$stage: the title buttons are black"
}
# The advertisement's page joins the window once the window is on the screen: wait until it is
# drawn over the video area, then a moment more for the window's own updates.
advertisement_shown 30 || fail "the advertisement was not drawn"
sleep 2
check_drawn started

# A programme link of the portal (its second one, "城市夜景") plays the test clip.
xdotool mousemove --window "$portal" 70 193 click 1
video_green yes 20 || fail "the programme did not play"
check_drawn playing
# A click on the progress track, a third of its way along.
xdotool mousemove --window "$window" 200 $((wh - 18)) click 1
sleep 1
check_drawn sought
video_green no 20 || fail "the programme did not end"
# The advertisement is laid over the video again, above the video's own window.
advertisement_shown 10 || fail "the advertisement is not over the video"
check_drawn ended
check_no_dbus_launch "$work" "the player"
echo "PASS"
