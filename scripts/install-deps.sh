#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
set -euo pipefail
PKGS=(qt6-base-dev qt6-base-private-dev libqt6sql6-sqlite libqrencode-dev libsqlite3-dev libicu-dev
      libzxing-dev libbenchmark-dev fonts-noto-cjk cmake ninja-build g++ pkg-config
      python3 python3-xlrd dbus xvfb faketime poppler-utils qt6-translations-l10n
      fcitx5 fcitx5-chinese-addons xcompmgr x11-utils gnumeric python3-pyatspi at-spi2-core)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
