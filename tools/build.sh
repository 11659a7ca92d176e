#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as $1, with extra CMake options after it).
# Without a -DZELMORA_PUBLISHER_KEY option the build trusts the local test service's publisher
# (tools/test_publisher_key), which the tests and the local demonstration need; a real
# deployment configures its own publisher's key.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/setup.sh"
dir=${1:-$root/build}
shift || true
key=(-DZELMORA_PUBLISHER_KEY="$(cat "$root/tools/test_publisher_key")")
for option in "$@"; do
    case $option in -DZELMORA_PUBLISHER_KEY=* | -DZELMORA_PUBLISHER_KEY:*=*) key=() ;; esac
done
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${key[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
