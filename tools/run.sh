#!/usr/bin/env bash
# Sets up and builds, then starts the local test service on 127.0.0.1:8480 (where the default
# deployment looks for the service) and the player against it. The service ends with the player.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# The player's windows need an X display; without one Qt would end it with an abort (status 134)
# after the whole build.
if [ -z "${DISPLAY:-}" ]; then
    echo "run: the player needs an X display, and DISPLAY is not set: run this in a desktop" \
        "session, or under a virtual one: xvfb-run -a -s \"-screen 0 1280x1024x24\" bash $0" >&2
    exit 1
fi
bash "$root/tools/build.sh" "$root/build"
bin=$root/build/bin
port=8480

for program in zelmora zelmora-update zelmora_test_service; do
    if [ ! -x "$bin/$program" ]; then
        echo "run: $bin/$program is missing after the build" >&2
        exit 1
    fi
done

"$bin/zelmora_test_service" --port "$port" &
service=$!
stop_service() {
    kill "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
}
trap stop_service EXIT
trap 'exit 130' INT TERM HUP

# The player fetches its parameters once, at start: wait until the service listens.
for _ in $(seq 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        break
    fi
    if ! kill -0 "$service" 2>/dev/null; then
        echo "run: the test service did not start (is port $port taken?)" >&2
        exit 1
    fi
    sleep 0.1
done

# Qt WebEngine's sandbox refuses to run as root; that is the machine's business, not the player's.
if [ "$(id -u)" = 0 ]; then
    export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:+$QTWEBENGINE_CHROMIUM_FLAGS }--no-sandbox"
fi
cd "$bin"
"$bin/zelmora"
