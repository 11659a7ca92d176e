# Sourced by tools/try_update.sh and by the updater's end-to-end test: lays out a program folder
# with the install step, publishes a signed release for it with zelmora-publish and serves the
# release with the local test service on port 80 of a loopback address of its own (the updater
# downloads over port 80 only).
#
# stage_update BUILD WORK ADDRESS EXE
#   BUILD    a build folder (zelmora-publish and zelmora_test_service in BUILD/bin)
#   WORK     an empty folder: WORK/Zelmora becomes the program folder, WORK/served/release/ the
#            release with its description zelmora.htm, WORK/service.log the service's output
#   ADDRESS  the loopback address to serve on, for example 127.0.91.80
#   EXE      what tosk.ini names as the program to start after the update
# Sets STAGE_SERVICE_PID. Returns 3 when port 80 of ADDRESS cannot be had, 1 on other failures.
# After a change to the release, publish_release BUILD WORK signs it again.
# The release signs with the test publisher's secret (tools/test_publisher_key is its public
# half), which the build configured by tools/build.sh trusts.

stage_update() {
    local build=$1 work=$2 address=$3 exe=$4
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    local prefix=$work/Zelmora release=$work/served/release

    "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
        echo "stage_update: the install step failed: $(cat "$work/install.log")" >&2
        return 1
    }
    printf '[tosk]\r\nSubSys=zelmora\r\nexe=%s\r\n[update]\r\nlocal=http://%s/release/\r\n' \
        "$exe" "$address" >"$prefix/tosk.ini"
    # An installed file from long ago, which the release replaces.
    touch -d '2020-01-02 03:04:06' "$prefix/message1.html"

    mkdir -p "$release/pages"
    printf '<html><body>%s</body></html>\n' 'updated notice' >"$release/message1.html"
    printf 'a file in a folder that the program folder does not have yet\n' >"$release/pages/news.txt"
    head -c 300000 /dev/urandom >"$release/pages/data.bin"

    # The secret key file holds the seed and the public key that it gives. The test publisher's
    # seed is no secret: tests/service/update_pages.cpp signs with it too.
    local seed="zelmora test publisher seed 2026"
    printf '%s%s\n' "$(printf '%s' "$seed" | od -An -v -tx1 | tr -d ' \n')" \
        "$(cat "$root/tools/test_publisher_key")" >"$work/test.secret"
    chmod 600 "$work/test.secret"
    publish_release "$build" "$work" || return 1

    "$build/bin/zelmora_test_service" --address "$address" --port 80 --root "$work/served" \
        >"$work/service.log" 2>&1 &
    STAGE_SERVICE_PID=$!
    local i
    for i in $(seq 100); do
        grep -q listening "$work/service.log" && return 0
        if ! kill -0 "$STAGE_SERVICE_PID" 2>/dev/null; then
            echo "stage_update: $(cat "$work/service.log")" >&2
            return 3
        fi
        sleep 0.1
    done
    echo "stage_update: the test service did not start" >&2
    return 1
}

publish_release() {
    local build=$1 work=$2
    "$build/bin/zelmora-publish" sign --key "$work/test.secret" "$work/served/release" \
        "$work/served/release/zelmora.htm" >"$work/publish.log" 2>&1 || {
        echo "publish_release: zelmora-publish failed: $(cat "$work/publish.log")" >&2
        return 1
    }
}
