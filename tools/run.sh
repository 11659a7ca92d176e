#!/usr/bin/env bash
# Sets up, builds and (once the player exists) starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/build.sh" "$root/build"
if [ -x "$root/build/bin/zelmora" ]; then
    exec "$root/build/bin/zelmora"
fi
echo "run: built; the player is not there yet"
