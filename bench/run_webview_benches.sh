#!/usr/bin/env bash
# Runs the web-view benchmarks on a private X server and session bus.
#   bench/run_webview_benches.sh <build folder> [rounds]
set -euo pipefail
build=${1:?build folder}
rounds=${2:-10}
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r display <"$fifo"
export DISPLAY=":$display" NO_AT_BRIDGE=1
dbus-run-session -- "$build/bench/startup_bench" "$rounds"
dbus-run-session -- "$build/bench/bridge_roundtrip_bench" "$rounds"
