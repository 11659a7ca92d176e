#!/usr/bin/env bash
# The updater killed with SIGKILL at each stage of an installation (during the backups, before the
# replacements, between two of them, after them, while the downloads go) and at each stage of the
# recovery that the next start makes (between its replacements, while it puts a backup back, while
# the downloads go), then started again: the program folder holds exactly the old release or
# exactly the new one, a finished update is never undone, and no hidden copy of ours or journal is
# left. While the first updater is stopped, a second one started in the same folder says so and
# ends with status 1. The updater stops itself at a stage (ZELMORA_UPDATE_STOP_AT) only as the
# test tree's zelmora_update_stopping, which the test copies into the program folder; the
# installed updater carries no such hook, and it is the one that finishes after every crash.
# Skips (status 77) without root, an X display or xdotool, and where port 80 of the address cannot
# be bound. Arguments: the cmake program, the build folder, the source folder.
set -euo pipefail
export CMAKE=$1
build=$2 source=$3
address=127.0.91.81
source "$(dirname "${BASH_SOURCE[0]}")/script_parts.sh"
[ "$(id -u)" = 0 ] || skip "binding port 80 needs root"
need_x

work=$(mktemp -d)
log=$work/updater.log
updater=
STAGE_SERVICE_PID=
cleanup() {
    [ -n "$updater" ] && kill -9 "$updater" 2>/dev/null || true
    [ -n "$STAGE_SERVICE_PID" ] && kill "$STAGE_SERVICE_PID" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

source "$source/tools/update_stage.sh"
staged=0
stage_update "$build" "$work" "$address" "" || staged=$?
[ "$staged" = 3 ] && skip "port 80 of $address cannot be bound"
[ "$staged" = 0 ] || fail "the release could not be staged"
prefix=$work/Zelmora release=$work/served/release
if grep -qaE 'ZELMORA_UPDATE_STOP_AT|replacement-copied' "$prefix/zelmora-update"; then
    fail "the installed updater carries the test tree's stopping hook"
fi
cp "$build/bin/zelmora_update_stopping" "$prefix/zelmora-update-stopping"
cp -a "$prefix" "$work/pristine"
files=(message1.html pages/news.txt pages/data.bin)

# The release the program folder holds: "old", "new", or "mixed".
release_held() {
    local f new=0 old=0
    for f in "${files[@]}"; do
        if cmp -s "$release/$f" "$prefix/$f"; then
            new=$((new + 1))
        elif { [ -f "$work/pristine/$f" ] && cmp -s "$work/pristine/$f" "$prefix/$f"; } ||
            { [ ! -e "$work/pristine/$f" ] && [ ! -e "$prefix/$f" ]; }; then
            old=$((old + 1))
        fi
    done
    if [ "$new" = "${#files[@]}" ]; then
        echo new
    elif [ "$old" = "${#files[@]}" ]; then
        echo old
    else
        echo mixed
    fi
}
# Hidden files below the program folder: copies of ours, or the install journal.
litter() {
    (cd "$prefix" && find . -name '.*' -type f; [ -e update/install.journal ] && echo journal) || true
}
state_of() {
    awk '{print $3}' "/proc/$1/stat" 2>/dev/null
}
# The window of the updater with process id $1.
wizard() {
    timeout 30 xdotool search --sync --onlyvisible --pid "$1" --name '^Zelmora' | head -1
}

# Each case: where the installation stops, where the recovery of the next start stops ("-": it
# runs through), whether a download is changed before that start, and the release that the start
# after them all must leave.
cases=(
    "backup-copied:0 - - old"
    "replacing:0 - - new"
    "replacement-copied:1 - - new"
    "replacement-copied:1 recovery-copied:1 - new"
    "replacement-copied:1 restore-copied:0 changed old"
    "replaced:3 - - new"
    "replaced:3 removing-downloads:1 - new"
    "removing-downloads:1 - - new"
)
stopped() {
    for _ in $(seq 100); do
        [ "$(state_of "$1")" = T ] && return 0
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
for case in "${cases[@]}"; do
    read -r point recovery change expected <<<"$case"
    rm -rf "$prefix"
    cp -a "$work/pristine" "$prefix"
    ZELMORA_UPDATE_STOP_AT=$point env -u QT_QPA_PLATFORM "$prefix/zelmora-update-stopping" \
        >"$work/updater.log" 2>&1 &
    updater=$!
    window=$(wizard "$updater") || fail "$point: the wizard's window did not show"
    # "下一步". A click that comes before the window takes input is lost: it is made again until
    # the pass has fetched the description (later clicks could start the installation).
    xdotool mousemove --window "$window" 295 235 click 1
    for i in $(seq 600); do
        if [ ! -e "$prefix/update/update.ini" ] && [ $((i % 20)) = 0 ]; then
            xdotool mousemove --window "$window" 295 235 click 1 2>/dev/null || true
        fi
        downloaded=1
        for f in "${files[@]}"; do cmp -s "$release/$f" "$prefix/update/$f" || downloaded=0; done
        [ "$downloaded" = 1 ] && break
        sleep 0.1
    done
    [ "$downloaded" = 1 ] || fail "$point: the pass did not download the release"
    sleep 1
    # "完成升级"; the updater stops itself at the point.
    for _ in $(seq 100); do
        [ "$(state_of "$updater")" = T ] && break
        xdotool mousemove --window "$window" 295 235 click 1 2>/dev/null || true
        sleep 0.2
    done
    [ "$(state_of "$updater")" = T ] || fail "$point: the updater did not reach the point"

    if [ "$point" = backup-copied:0 ]; then
        # One updater at a time: the stopped one still holds the folder.
        second_status=0
        env -u QT_QPA_PLATFORM "$prefix/zelmora-update" >"$work/second.log" 2>&1 &
        second=$!
        box=$(timeout 30 xdotool search --sync --onlyvisible --pid "$second" --name '^错误提示$' |
            head -1) ||
            fail "the second updater showed no box"
        xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
        wait "$second" || second_status=$?
        [ "$second_status" = 1 ] || fail "the second updater ended with status $second_status"
    fi

    cut=$(release_held)
    cut_litter=$(litter)
    kill -9 "$updater"
    wait "$updater" 2>/dev/null || true
    updater=
    # The crash left its marks: a hidden copy where a copy was being written, a mixed folder
    # between the replacements.
    case $point in
    backup-copied:* | replacement-copied:*)
        [ -n "$cut_litter" ] || fail "$point: the kill left no copy behind" ;;
    esac
    [ "$point" != replacement-copied:1 ] || [ "$cut" = mixed ] ||
        fail "$point: the folder was not half replaced when killed ($cut)"
    # A download changed after the crash: the recovery cannot finish, and puts the old back.
    [ "$change" = - ] || printf 'changed' >>"$prefix/update/pages/data.bin"

    name=$point
    if [ "$recovery" != - ]; then
        # The next start stops in its recovery, before its window shows, and is killed there.
        name="$point, then the recovery at $recovery"
        ZELMORA_UPDATE_STOP_AT=$recovery env -u QT_QPA_PLATFORM \
            "$prefix/zelmora-update-stopping" >"$work/updater.log" 2>&1 &
        updater=$!
        stopped "$updater" || fail "$name: the recovery did not reach the point"
        kill -9 "$updater"
        wait "$updater" 2>/dev/null || true
        updater=
    fi

    # The next start finishes or rolls back before its window shows.
    env -u QT_QPA_PLATFORM "$prefix/zelmora-update" >"$work/updater.log" 2>&1 &
    updater=$!
    wizard "$updater" >/dev/null || fail "$name: the restarted wizard did not show"
    held=$(release_held)
    left=$(litter)
    downloads=$(cd "$prefix/update" && find . -type f ! -name update.ini)
    kill "$updater"
    wait "$updater" 2>/dev/null || true
    updater=
    [ "$held" != mixed ] || fail "$name: the folder holds parts of both releases"
    [ "$held" = "$expected" ] || fail "$name: the folder holds the $held release, not the $expected"
    [ -z "$left" ] || fail "$name: left behind: $left"
    [ "$held" != new ] || [ -z "$downloads" ] || fail "$name: downloads left: $downloads"
    echo "$name: killed with the folder $cut, restarted with the $held release"
done
echo "ok"
