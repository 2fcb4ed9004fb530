#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on Debian 12.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  build-essential cmake pkg-config clang-format \
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev libglib2.0-dev \
  googletest libgtest-dev libgmock-dev libbenchmark-dev \
  fonts-noto-cjk \
  xvfb xauth dbus dbus-x11 at-spi2-core xdotool xclip openbox imagemagick \
  webkit2gtk-driver chromium
# Node.js with npm for the page libraries and the page tests (any recent one will do).
if ! command -v npm >/dev/null 2>&1; then
  $SUDO apt-get install -y -q --no-install-recommends nodejs npm
fi
