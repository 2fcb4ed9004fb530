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

# Node.js with npm, for the page libraries and the tests. A machine that already has a node recent
# enough keeps it. Debian 12's own nodejs is too old for the tests: then Debian's npm fetches the
# Node.js binary and the npm that the npm registry publishes as packages, and installs them into
# /usr/local, whose bin/ comes before /usr/bin on PATH.
source "$(dirname "$0")/node-needed.sh"
if ! command -v npm >/dev/null 2>&1; then
  $SUDO apt-get install -y -q --no-install-recommends nodejs npm
fi
if ! node_is_recent; then
  case "$(dpkg --print-architecture)" in
    amd64) cpu=x64 ;;
    arm64) cpu=arm64 ;;
    *) echo "install-deps: no Node.js package for $(dpkg --print-architecture); install Node.js $NODE_NEEDED or newer by hand" >&2; exit 1 ;;
  esac
  echo "install-deps: $(node_on_path) is older than the tests need ($NODE_NEEDED); installing Node.js $NODE_INSTALLED and npm $NPM_INSTALLED into /usr/local"
  download=$(mktemp -d)
  trap '$SUDO rm -rf "$download"' EXIT
  # Fetched as the calling user, with their npm settings (proxy, certificates), by the old npm; then
  # the new npm, on the new node, installs both as root. Like Debian's, the new npm keeps its global
  # settings in /etc/npmrc and its global installs in /usr/local.
  npm pack --silent --pack-destination "$download" --cache "$download/cache" \
    "node-linux-$cpu@$NODE_INSTALLED" "npm@$NPM_INSTALLED" >/dev/null
  mkdir "$download/node" "$download/npm"
  tar -xzf "$download/node-linux-$cpu-$NODE_INSTALLED.tgz" -C "$download/node"
  tar -xzf "$download/npm-$NPM_INSTALLED.tgz" -C "$download/npm"
  $SUDO "$download/node/package/bin/node" "$download/npm/package/bin/npm-cli.js" install --global \
    --prefix /usr/local --cache "$download/root-cache" --no-audit --no-fund \
    "$download/node-linux-$cpu-$NODE_INSTALLED.tgz" "$download/npm-$NPM_INSTALLED.tgz"
  printf 'globalconfig=/etc/npmrc\nprefix=/usr/local\n' | $SUDO tee /usr/local/lib/node_modules/npm/npmrc >/dev/null
  hash -r
  if ! node_is_recent; then
    echo "install-deps: Node.js $NODE_INSTALLED is in /usr/local/bin, but PATH gives $(node_on_path): put /usr/local/bin first on PATH" >&2
    exit 1
  fi
fi
echo "install-deps: the tests will run on $(node_on_path), npm $(npm --version) ($(command -v npm))"
