# Sourced by the install step and by .ci/run: which Node.js the page and end-to-end tests need.
# playwright-core needs 20, and `node --test --test-concurrency` came in 20.10. tests/CMakeLists.txt
# checks the same floor at configure time.
NODE_NEEDED=20.10.0
# What the install step puts in when the node on PATH is older (Debian 12's own is 18): a Node.js
# LTS release as the npm registry publishes it, the binary alone, in the package node-linux-<cpu>,
# and an npm that runs on it (Debian's finds its modules only with Debian's node).
NODE_INSTALLED=24.24.0
NPM_INSTALLED=11.21.3

# Succeeds when the node first on PATH is $NODE_NEEDED or newer.
node_is_recent() {
  local version
  version=$(node --version 2>/dev/null) || return 1
  version=${version#v}
  [ "$(printf '%s\n' "$NODE_NEEDED" "$version" | sort -V | head -n 1)" = "$NODE_NEEDED" ]
}

# "node v18.20.4 (/usr/bin/node)", or "no node on PATH".
node_on_path() {
  if command -v node >/dev/null 2>&1; then
    echo "node $(node --version 2>/dev/null) ($(command -v node))"
  else
    echo "no node on PATH"
  fi
}
