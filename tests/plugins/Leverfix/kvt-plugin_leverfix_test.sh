#!/usr/bin/env bash
# kvt-plugin runs the joystick calibration as a technician would from a shell, against kvt-sim
# playing the VJ controller: what the host learns of the library, the calibration's transcript
# as written down beforehand, what the controller holds afterwards, the defaults with no steps,
# a joystick turned only partly, and the second GUI mode, which never reaches the controller.
# Arguments: kvt-plugin, kvt-sim, Leverfix.o6p, the golden transcript. Needs a display.
set -u
tool="$1"
sim="$2"
plugin="$3"
golden="$4"
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/tool_test_lib.sh"

# start_sim ARGS...: kvt-sim as a co-process, its console on descriptors 7 (answers) and 8
# (commands), which unlike the co-process's own reach command substitutions; its port COM7.
start_sim() {
    coproc SIM { "$sim" "$@" 2>"$work/sim.err"; }
    exec 7<&"${SIM[0]}" 8>&"${SIM[1]}"
    local line
    read -r line <&7
    case "$line" in
    "pty "*) export ORVANE_PORT_7="${line#pty }" ;;
    *) fail "kvt-sim did not start: $line $(cat "$work/sim.err")" ;;
    esac
}
# console COMMAND: the simulator's answer to one command. A bare "joystick" after it answers
# with its usage line, which marks where the answer ends.
console() {
    printf '%s\njoystick\n' "$1" >&8
    local line answer=""
    while IFS= read -r -t 10 line <&7 && [ "$line" != "usage: joystick full|partial" ]; do
        answer+="$line"$'\n'
    done
    printf '%s' "$answer"
}
stop_sim() {
    echo quit >&8
    exec 7<&- 8>&-
    wait "$SIM_PID" 2>/dev/null
}
# memory_line N: line N (from 1) of the 256 bytes "dump ff01 10" prints, 16 a line.
memory_line() { console "dump ff01 10" | sed -n "$(($1 + 1))p" | sed 's/^ *//'; }

# What the host learns of it.
run 0 info "$plugin"
[ "$(cat "$work/out")" = $'validate 10\nname "VJ Joystick Calibration" length 23' ] ||
    fail "info: $(cat "$work/out")"

# The calibration: its transcript is the golden one, and the controller holds the new values.
start_sim --system vj
printf 'box OK\n# the success\nbox OK\n' >"$work/steps"
mkdir "$work/logs"
run 0 --logs "$work/logs" run "$plugin" --port COM7 --steps "$work/steps"
diff -u "$golden" "$work/out" >&2 || fail "the calibration's transcript is not the golden one"
# Its comms log holds what it sent: the log-on, the calibration's first write (byte 45, 0xB7)
# and the log-off, the controller's release line among what it heard.
comms="$work/logs/commsLog.txt"
if [ -s "$comms" ]; then
    sent="$(sed -n "s/^[0-9]* TX '\(.\)'$/\1/p" "$comms" | tr -d '\n')"
    case "$sent" in
    *I*2D=B7=*O*) ;;
    *) fail "the comms log lacks the log-on, the write or the log-off: $sent" ;;
    esac
    grep -q "^[0-9]* RX 'V'$" "$comms" || fail "the comms log lacks the controller's answers"
    [ -s "$work/logs/portLog.txt" ] || fail "no port log"
else
    fail "--logs wrote no comms log: $(ls "$work/logs")"
fi
[ "$(memory_line 3)" = "00 00 00 00 00 00 00 00 00 00 00 00 00 BF 00 00" ] ||
    fail "byte 45 after the save: $(memory_line 3)"
[ "$(memory_line 7)" = "00 00 00 00 00 21 DF 1F E1 00 00 00 00 00 00 00" ] ||
    fail "bytes 101-106 after the save: $(memory_line 7)"

# No steps: every box takes its default, which for the instruction is OK.
run 0 run "$plugin" --port COM7
[ "$(grep -c '" -> "OK" (default)$' "$work/out")" = 2 ] ||
    fail "boxes without steps do not take their defaults: $(cat "$work/out")"
grep -q '^box "VJ Joystick Calibration" "Calibration completed successfully' "$work/out" ||
    fail "no success without steps: $(cat "$work/out")"

# The joystick turned partly: the save fails and says so, from the steps on standard input.
console "joystick partial" >/dev/null
printf 'box OK\nbox OK\n' | { "$tool" run "$plugin" --port COM7 --steps - >"$work/out" 2>"$work/err"; } ||
    fail "partial turn exited with $?: $(cat "$work/err")"
grep -q 'Possible Reason: Joystick was not rotated around the full extent of restrictor plate' "$work/out" ||
    fail "no reason for the partial turn: $(cat "$work/out")"
grep -q '" warning "OK" -> "OK"$' "$work/out" || fail "the failure is no warning: $(cat "$work/out")"
[ "$(memory_line 7)" = "00 00 00 00 00 80 80 80 80 00 01 00 00 00 00 00" ] ||
    fail "bytes 101-106 after a partial turn: $(memory_line 7)"
stop_sim

# The second GUI mode: refused before the port is opened, and not a byte reaches the controller.
start_sim --system vj
run 4 run "$plugin" --port COM7 --mode 1
[ "$(cat "$work/out")" = "pre-execute 2" ] || fail "the second mode: $(cat "$work/out")"
console status | grep -q "bytes in 0, out 0" || fail "the second mode reached the controller"
stop_sim

finish "kvt-plugin with Leverfix"
