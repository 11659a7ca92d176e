# Sourced by the deployment tests that run the installed programs under the X display of the test
# run. Each sets log to the file its program writes, shown when the test fails.

skip() {
    echo "SKIPPED: $*"
    exit 77
}

fail() {
    echo "FAIL: $*" >&2
    [ -n "${log:-}" ] && [ -f "$log" ] && cat "$log" >&2
    exit 1
}

# Skips without an X display or xdotool.
need_x() {
    [ -n "${DISPLAY:-}" ] || skip "no X display (the tests run under xvfb-run)"
    command -v xdotool >/dev/null || skip "xdotool is missing (tools/setup.sh installs it)"
}

# A session without a bus, as the run's own has none: puts a dbus-launch that only says it ran in
# FOLDER/bin, for the front of the program's path; the program must never start it.
fake_dbus_launch() {
    mkdir "$1/bin"
    printf '#!/bin/sh\necho "$*" >>"%s/dbus-launched"\nexit 1\n' "$1" >"$1/bin/dbus-launch"
    chmod +x "$1/bin/dbus-launch"
}

# Fails when the fake dbus-launch of FOLDER ran; PROGRAM names who started it.
check_no_dbus_launch() {
    [ ! -e "$1/dbus-launched" ] || fail "$2 started dbus-launch: $(cat "$1/dbus-launched")"
}

# Makes the temporary folder work, removed at exit once the processes in player and service (either
# may be empty) are ended, and installs the program folder of BUILD into work/Zelmora, named by
# prefix.
install_program_folder() {
    work=$(mktemp -d)
    player= service=
    trap end_test_processes EXIT
    prefix=$work/Zelmora
    "$CMAKE" --install "$1" --prefix "$prefix" >"$work/install.log" 2>&1 ||
        fail "the install step failed: $(cat "$work/install.log")"
}

end_test_processes() {
    [ -n "${player:-}" ] && kill "$player" 2>/dev/null || true
    [ -n "${service:-}" ] && kill "$service" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}

# Starts the local test service of BUILD on PORT, its output into LOG; leaves its process in
# service. Skips where the port is taken.
start_service() {
    "$1/bin/zelmora_test_service" --port "$2" >"$3" 2>&1 &
    service=$!
    for _ in $(seq 100); do
        (exec 3<>"/dev/tcp/127.0.0.1/$2") 2>/dev/null && return 0
        kill -0 "$service" 2>/dev/null || skip "port $2 is taken"
        sleep 0.1
    done
    fail "the test service did not listen on port $2"
}

# Starts the installed player of the program folder PREFIX on real X windows, without a session
# bus and with the fake dbus-launch of FOLDER, its output into LOG; leaves its process in player.
start_player() {
    # Qt WebEngine's sandbox refuses to run as root.
    local flags=${QTWEBENGINE_CHROMIUM_FLAGS:-}
    [ "$(id -u)" = 0 ] && flags="$flags --no-sandbox"
    # Real X windows: the test environment's offscreen platform has none.
    (cd "$1" && exec env -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS PATH="$2/bin:$PATH" \
        QTWEBENGINE_CHROMIUM_FLAGS="$flags" ./zelmora) >"$3" 2>&1 &
    player=$!
}

# The top-level windows of the player by their names: the player's has no caption of its own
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

# Reads a part of the player's window (at wx, wy) back from the X server as RGB bytes, without the
# mouse pointer: x, y, width, height (window coordinates), file.
grab() {
    ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size "$3x$4" -i "$DISPLAY+$((wx + $1)),$((wy + $2))" \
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

# Waits until the video area (423 x 270 at 9, 28) shows green of the test clip's colour bars, or
# not (yes / no), within the seconds given. Uses the folder work.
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
# while nothing plays) within the seconds given. Uses the folder work.
advertisement_shown() {
    for _ in $(seq $(($1 * 2))); do
        grab 9 28 423 270 "$work/video.rgb" || return 1
        [ "$(share "$work/video.rgb" black)" -lt 50 ] && return 0
        sleep 0.5
    done
    return 1
}
