#!/usr/bin/env bash
# A build configured without a publisher's key trusts none and says so at configure time.
# Arguments: the cmake program, the small project that takes the deployment settings, the sources.
set -euo pipefail
cmake=$1 project=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$cmake" -S "$project" -B "$work/build" -DZELMORA_SOURCE_DIR="$source" >"$work/out" 2>&1 ||
    fail "configure failed: $(cat "$work/out")"
grep -q 'ZELMORA_PUBLISHER_KEY is not set' "$work/out" || fail "no warning: $(cat "$work/out")"
grep -qx '#define ZELMORA_CFG_PUBLISHER_KEY ""' "$work/build/generated/deployment_config.h" ||
    fail "a built-in key: $(grep PUBLISHER "$work/build/generated/deployment_config.h")"

# Given a key, the build takes it and does not warn.
key=$(cat "$source/tools/test_publisher_key")
"$cmake" -S "$project" -B "$work/keyed" -DZELMORA_SOURCE_DIR="$source" \
    -DZELMORA_PUBLISHER_KEY="$key" >"$work/out" 2>&1 || fail "configure with a key failed"
! grep -q 'ZELMORA_PUBLISHER_KEY' "$work/out" || fail "warned although a key was given"
grep -qx "#define ZELMORA_CFG_PUBLISHER_KEY \"$key\"" "$work/keyed/generated/deployment_config.h" ||
    fail "the given key was not taken"
echo "ok"
