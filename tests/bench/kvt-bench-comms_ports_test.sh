#!/usr/bin/env bash
# kvt-bench-comms on ports that do not open: each run fails and says which device or socket it
# tried and why.
# Usage: kvt-bench-comms_ports_test.sh KVT_BENCH_COMMS MDB_FOLDER
set -uo pipefail
tool="$1"
mdb="$2"

source "$(dirname "${BASH_SOURCE[0]}")/../tools/tool_test_lib.sh"

numbers='ports are 1-256 or 65535 ("SIM")'
export ORVANE_EMULATOR_SOCKET="$work/none.sock"
export ORVANE_PORT_202="$work/ttyNone"
export ORVANE_PORT_203=/dev/null
while IFS='|' read -r port message; do
    run 1 --port "$port" --mdb "$mdb" --logs "$work/logs"
    if ! grep -qxF -- "kvt-bench-comms: port $port does not open: $message" "$work/err"; then
        fail "--port $port: expected \"$message\" in: $(cat "$work/err")"
    fi
done <<CASES
0|port 0: $numbers
257|port 257: $numbers
65535|SIM: no emulator listening at $work/none.sock (the socket ORVANE_EMULATOR_SOCKET names)
202|COM202: no such tty $work/ttyNone
203|COM203: /dev/null is not a tty
CASES

finish "kvt-bench-comms ports"
