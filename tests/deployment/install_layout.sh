#!/usr/bin/env bash
# cmake --install lays out a program folder: the two programs, their files side by side, the
# updater's folders and its tosk.ini naming the configured server, and nothing of the tests.
# Arguments: the cmake program, the build folder, the configured update server's name and address.
set -euo pipefail
cmake=$1 build=$2 server_name=$3 server=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/Zelmora
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$work/out" 2>&1 || fail "install failed: $(cat "$work/out")"

for program in zelmora zelmora-update; do
    [ -f "$prefix/$program" ] && [ -x "$prefix/$program" ] || fail "$program is missing or not executable"
done
for file in message1.html ruffle/flash.html ruffle/ruffle.js; do
    [ -s "$prefix/$file" ] || fail "$file is missing"
done
if [ -f "$build/bin/zelmora.swf" ]; then
    [ -s "$prefix/zelmora.swf" ] || fail "zelmora.swf is missing"
fi
ls "$prefix"/ruffle/*.wasm >/dev/null 2>&1 || fail "Ruffle's wasm files are missing"
for folder in update backup; do
    [ -d "$prefix/$folder" ] || fail "the folder $folder/ is missing"
    [ -z "$(ls -A "$prefix/$folder")" ] || fail "the folder $folder/ is not empty"
done

# Flat: the programs' files lie side by side, and no test, service or benchmark program came along.
expected=$(printf '%s\n' backup message1.html ruffle tosk.ini update zelmora zelmora-update)
[ -f "$build/bin/zelmora.swf" ] && expected=$(printf '%s\nzelmora.swf\n' "$expected" | sort)
actual=$(ls -A "$prefix" | sort)
[ "$actual" = "$(echo "$expected" | sort)" ] || fail "unexpected content: $(echo $actual)"
find "$prefix" -type f -perm -u+x | grep -v -e "^$prefix/zelmora$" -e "^$prefix/zelmora-update$" &&
    fail "other programs were installed"

tosk=$(tr -d '\r' <"$prefix/tosk.ini")
grep -qx "$server_name=$server" <<<"$tosk" || fail "tosk.ini does not name $server: $tosk"
grep -qx "exe=$prefix/zelmora" <<<"$tosk" || fail "tosk.ini does not start the installed player: $tosk"
grep -qx "SubSys=zelmora" <<<"$tosk" || fail "tosk.ini has no SubSys: $tosk"
echo "ok"
