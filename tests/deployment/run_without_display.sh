#!/usr/bin/env bash
# tools/run.sh without an X display ends at once with status 1 and says what it needs, before it
# builds anything, where the player would have ended in Qt's abort (status 134).
# Arguments: the source folder.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/script_parts.sh"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY bash "$1/tools/run.sh" >"$log" 2>&1
status=$?
[ "$status" = 1 ] || fail "tools/run.sh ended with status $status, not 1"
grep -q "needs an X display" "$log" || fail "tools/run.sh did not say that it needs an X display"
grep -q "xvfb-run" "$log" || fail "tools/run.sh did not name xvfb-run"
echo "ok: $(cat "$log")"
