#!/usr/bin/env bash
# Builds and runs every test; under the X virtual frame buffer so the drawing tests have a display
# (the others run on Qt's offscreen platform).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
bash "$root/tools/build.sh" "$dir" "$@"
cd "$dir"
# -noreset: an X server resets when its last client leaves, and a test that connects during the
# reset fails to find a display.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j "$(nproc)" ${CTEST_ARGS:-}
