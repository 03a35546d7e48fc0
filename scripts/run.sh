#!/usr/bin/env bash
# Installs what is missing, builds the programs and runs the console client.
#
#   scripts/run.sh [options]   runs vexa_console_client with these options (see -h)
#   scripts/run.sh             a demonstration on this machine: a stand-in measurement server on
#                              a loopback port and five seconds of live CSV from it on stdout
#   scripts/run.sh desktop [options]
#                              runs vexa-orvella with these options against the stand-in server
#                              (on $DISPLAY; without one on a private Xvfb, leaving a screenshot)
set -euo pipefail
cd "$(dirname "$0")/.."

# Set-up talk goes to standard error: standard output carries the client's output alone.
bash scripts/setup.sh >&2
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXA_BUILD_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" >/dev/null
client=build/release/console/vexa_console_client

if [ "${1:-}" = desktop ]; then
  shift
  exec python3 -B scripts/run_desktop.py build/release/app/vexa-orvella "$@"
fi

if [ "$#" -gt 0 ]; then
  exec "$client" "$@"
fi

# No real target here: the test suite's stand-in server plays one, streaming a few metrics.
workdir=$(mktemp -d)
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; rm -rf "$workdir"' EXIT
mkfifo "$workdir/port"
python3 -B tests/support/fake_server.py --scenario tests/support/demo_scenario.json \
  --log "$workdir/server.jsonl" >"$workdir/port" &
server_pid=$!
read -r _ port <"$workdir/port"
echo "Demo measurement server on 127.0.0.1:$port; collecting for 5 seconds." >&2
# The collect-time limit ends the run with status 1 by design ("Export stopped by timeout").
"$client" -ip 127.0.0.1 -p "$port" -csv -ct 5 || true
