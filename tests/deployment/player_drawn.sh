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

work=$(mktemp -d)
player= service=
cleanup() {
    [ -n "$player" ] && kill "$player" 2>/dev/null || true
    [ -n "$service" ] && kill "$service" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
log=$work/player.log

prefix=$work/Zelmora
"$CMAKE" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "the install step failed: $(cat "$work/install.log")"

"$build/bin/zelmora_test_service" --port "$port" >"$work/service.log" 2>&1 &
service=$!
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    kill -0 "$service" 2>/dev/null || skip "port $port is taken"
    sleep 0.1
done

# Qt WebEngine's sandbox refuses to run as root.
flags=${QTWEBENGINE_CHROMIUM_FLAGS:-}
[ "$(id -u)" = 0 ] && flags="$flags --no-sandbox"
fake_dbus_launch "$work"
# Real X windows: the test environment's offscreen platform has none.
(cd "$prefix" && exec env -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS PATH="$work/bin:$PATH" \
    QTWEBENGINE_CHROMIUM_FLAGS="$flags" ./zelmora) >"$log" 2>&1 &
player=$!

# The top-level windows of the program by their names: the player's has no caption of its own
# (the program's name), the portal's beside it starts with "Zelmora ".
find_window() {
    local name=$1 w
    for _ in $(seq 60); do
        for w in $(xdotool search --maxdepth 1 --onlyvisible --class zelmora 2>/dev/null); do
            [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$name" ] && { echo "$w"; return 0; }
        done
        kill -0 "$player" 2>/dev/null || return 1
        sleep 0.5
    done
    return 1
}
window=$(find_window zelmora) || fail "the player's window did not show"
portal=$(find_window "Zelmora ") || fail "the portal's window did not show"
eval "$(xdotool getwindowgeometry --shell "$window")"
wx=$X wy=$Y ww=$WIDTH wh=$HEIGHT

# Reads a part of the window back from the X server as RGB bytes: x, y, width, height (window
# coordinates), file.
grab() {
    ffmpeg -loglevel error -y -f x11grab -video_size "$3x$4" -i "$DISPLAY+$((wx + $1)),$((wy + $2))" \
        -frames:v 1 -f rawvideo -pix_fmt rgb24 "$5"
}
# Percent of the pixels of an RGB file that match an awk condition on r, g and b.
share() {
    od -An -v -tu1 -w3 "$1" | awk -v cond="$2" '
        { n++; r = $1; g = $2; b = $3
          if (cond == "black" && r < 8 && g < 8 && b < 8) m++
          if (cond == "green" && g > 180 && r < 90 && b < 90) m++ }
        END { printf "%d\n", n ? 100 * m / n : 0 }'
}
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
# Waits until the video area (423 x 270 at 9, 28) shows green of the test clip's colour bars, or
# not (yes / no), within the seconds given.
video_green() {
    local want=$1 seconds=$2 green
    for _ in $(seq $((seconds * 2))); do
        grab 9 28 423 270 "$work/video.rgb" || return 1
        green=$(share "$work/video.rgb" green)
        if [ "$want" = yes ] && [ "$green" -ge 5 ]; then return 0; fi
        if [ "$want" = no ] && [ "$green" -lt 5 ]; then return 0; fi
        sleep 0.5
    done
    return 1
}

# Waits until the video area shows the advertisement (not black, as the video's own window is
# while nothing plays) within the seconds given.
advertisement_shown() {
    for _ in $(seq $(($1 * 2))); do
        grab 9 28 423 270 "$work/video.rgb" || return 1
        [ "$(share "$work/video.rgb" black)" -lt 50 ] && return 0
        sleep 0.5
    done
    return 1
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
