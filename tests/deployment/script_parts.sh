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
