#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian machine: Debian packages, and the
# Ruffle Flash player (the one front-end package) into node_modules/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-webengine-dev libgl-dev qt6-translations-l10n
    libmpv-dev libcurl4-openssl-dev libsodium-dev uuid-dev libuuid1 libglib2.0-dev libxcb1-dev
    libx11-dev
    libgtest-dev libgmock-dev
    xvfb xauth xdotool ffmpeg mpv fonts-wqy-microhei locales curl openssl
    nginx-light
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! command -v npm >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq nodejs npm >/dev/null
fi
ruffle_version=0.6.0
if [ ! -f "$root/node_modules/@ruffle-rs/ruffle/ruffle.js" ]; then
    echo "setup: installing @ruffle-rs/ruffle@$ruffle_version"
    (cd "$root" && npm install --no-save --no-package-lock --no-audit --no-fund \
        "@ruffle-rs/ruffle@$ruffle_version" >/dev/null)
fi
