#!/usr/bin/env bash
# The installed updater's own window downloading one large file of a release from nginx, against
# `curl -o` of the same file from the same server, alternating round by round (which goes first
# alternates too). Each side's throughput counts from its first byte on disk (the updater) or its
# first byte received (curl) to its last, so the wizard's start and its description fetch are not
# in it. Prints every round, then the median, least and greatest of the per-round ratios.
#
#   xvfb-run -a -s "-screen 0 1280x1024x24" bash bench/updater/bench_update_window.sh [MiB [rounds [folder]]]
#
# 512 MiB, 7 rounds and /dev/shm (tmpfs to tmpfs) unless told otherwise. Needs root (the updater
# downloads over port 80 only), nginx, xdotool and curl, and a build in build/ of this checkout
# (tools/build.sh). The release is served on 127.0.0.2:80.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build
mib=${1:-512} rounds=${2:-7} folder=${3:-/dev/shm}
address=127.0.0.2
die() {
    echo "bench: $*" >&2
    exit 1
}
[ -n "${DISPLAY:-}" ] || die "no X display (run under xvfb-run)"
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[ -x "$nginx" ] || die "nginx is missing"
command -v xdotool >/dev/null || die "xdotool is missing"

work=$(mktemp -d -p "$folder")
updater= server=
STAGE_SERVICE_PID=
cleanup() {
    [ -n "$updater" ] && kill "$updater" 2>/dev/null || true
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    [ -n "$STAGE_SERVICE_PID" ] && kill "$STAGE_SERVICE_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$root/tools/update_stage.sh"
stage_update "$build" "$work" "$address" /bin/true || die "the release could not be staged"
# The staged release is served by nginx instead of the test service.
kill "$STAGE_SERVICE_PID"
wait "$STAGE_SERVICE_PID" 2>/dev/null || true
STAGE_SERVICE_PID=
release=$work/served/release prefix=$work/Zelmora
head -c "${mib}M" /dev/urandom >"$release/big.bin"
publish_release "$build" "$work" || die "the release could not be signed"
size=$(stat -c %s "$release/big.bin")

mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
 access_log off;
 sendfile on;
 client_body_temp_path $work/nginx;
 proxy_temp_path $work/nginx;
 server {
  listen $address:80;
  root $work/served;
 }
}
EOF
"$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
server=$!
for _ in $(seq 50); do
    curl -sf -o /dev/null "http://$address/release/zelmora.htm" && break
    kill -0 "$server" 2>/dev/null || die "nginx did not start: $(cat "$work/nginx/error.log")"
    sleep 0.1
done

now() { date +%s.%N; }

# The updater: its wizard's next button pressed until the pass has begun, then the file watched
# on disk every 10 ms. Prints the throughput in MB/s.
through_window() {
    # The folder stays: the updater makes none of its own.
    find "$prefix/update" -mindepth 1 -delete
    env -u QT_QPA_PLATFORM "$prefix/zelmora-update" >"$work/updater.log" 2>&1 &
    updater=$!
    local window file=$prefix/update/big.bin first= last= n i
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Zelmora' | head -1) ||
        die "the wizard's window did not show"
    xdotool mousemove --window "$window" 295 235 click 1
    for i in $(seq 60000); do
        n=$(stat -c %s "$file" 2>/dev/null || echo 0)
        if [ "$n" -gt 0 ] && [ -z "$first" ]; then first=$(now); fi
        if [ "$n" = "$size" ]; then last=$(now); break; fi
        if [ ! -e "$prefix/update/update.ini" ] && [ $((i % 200)) = 0 ]; then
            xdotool mousemove --window "$window" 295 235 click 1 2>/dev/null || true
        fi
        sleep 0.01
    done
    kill "$updater" 2>/dev/null || true
    wait "$updater" 2>/dev/null || true
    updater=
    [ -n "$last" ] || die "the updater did not download the file: $(tail -5 "$work/updater.log")"
    echo "$size $first $last" | awk '{ printf "%.1f\n", $1 / ($3 - $2) / 1e6 }'
}

through_curl() {
    rm -f "$work/curl.bin"
    curl -s -o "$work/curl.bin" -w '%{time_starttransfer} %{time_total}\n' \
        "http://$address/release/big.bin" |
        awk -v size="$size" '{ printf "%.1f\n", size / ($2 - $1) / 1e6 }'
}

echo "file: $size bytes; folder: $work; server: nginx on $address:80"
echo "load average before: $(cat /proc/loadavg)"
ratios=()
for r in $(seq "$rounds"); do
    if [ $((r % 2)) = 1 ]; then
        w=$(through_window) c=$(through_curl)
        order="updater first"
    else
        c=$(through_curl) w=$(through_window)
        order="curl first"
    fi
    ratio=$(awk -v w="$w" -v c="$c" 'BEGIN { printf "%.3f", w / c }')
    ratios+=("$ratio")
    echo "round $r ($order): updater window $w MB/s, curl $c MB/s, ratio $ratio"
done
echo "load average after: $(cat /proc/loadavg)"
printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 }
    END { printf "ratio of the updater window to curl: median %.3f (least %.3f, greatest %.3f), %d rounds\n",
          v[int((NR + 1) / 2)], v[1], v[NR], NR }'
