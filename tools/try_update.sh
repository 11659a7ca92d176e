#!/usr/bin/env bash
# Tries an update end to end on this machine: builds (with the test publisher's key), installs a
# program folder into a temporary folder, publishes a signed release for it with zelmora-publish,
# serves the release with the local test service on port 80 of a loopback address, and starts the
# installed updater under the current X display. Press "下一步", then "完成升级". Afterwards the
# script shows what landed in the program folder, then removes the temporary folder.
# Usage: bash tools/try_update.sh [LOOPBACK_ADDRESS]   (127.0.91.80 by default; needs root for
# port 80 and an X display).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
address=${1:-127.0.91.80}
[ -n "${DISPLAY:-}" ] || {
    echo "try_update: no X display (set DISPLAY, or run under xvfb-run)" >&2
    exit 1
}
bash "$root/tools/build.sh" "$root/build"

work=$(mktemp -d)
STAGE_SERVICE_PID=
finish() {
    [ -n "$STAGE_SERVICE_PID" ] && kill "$STAGE_SERVICE_PID" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

# Instead of the player, tosk.ini's exe names a program that says it was started.
printf '#!/bin/sh\necho "try_update: the updater started the program named by exe"\n' \
    >"$work/started.sh"
chmod +x "$work/started.sh"

source "$root/tools/update_stage.sh"
staged=0
stage_update "$root/build" "$work" "$address" "$work/started.sh" || staged=$?
if [ "$staged" = 3 ]; then
    echo "try_update: port 80 of $address cannot be bound (root? another address?)" >&2
    exit 1
fi
[ "$staged" = 0 ] || exit 1

prefix=$work/Zelmora
echo "try_update: program folder $prefix, release http://$address/release/"
status=0
env -u QT_QPA_PLATFORM "$prefix/zelmora-update" || status=$?
sleep 0.5
echo "try_update: the updater ended with status $status; the program folder now holds:"
(cd "$prefix" && find message1.html pages backup update -type f 2>/dev/null | sort)
echo "try_update: message1.html reads: $(cat "$prefix/message1.html")"
