#!/usr/bin/env bash
# The udev rule's text: on add, every port of the ftdi_sio driver gets the latency 1. Debian 12's
# udev cannot check a rule without a device, so its keys are read here as udev reads them:
# comma-separated KEY==value matches and one KEY=value assignment on a line.
# Usage: udev-rule_test.sh RULE_FILE
set -uo pipefail
tool=udev
source "$(dirname "${BASH_SOURCE[0]}")/../tools/tool_test_lib.sh"
rule_file="$1"

case "$(basename "$rule_file")" in
[0-9][0-9]-*.rules) ;;
*) fail "$(basename "$rule_file") is not named NN-name.rules, so udev would not read it" ;;
esac

mapfile -t rules < <(grep -v '^[[:space:]]*\(#\|$\)' "$rule_file")
[ "${#rules[@]}" -eq 1 ] || fail "${#rules[@]} rules, not 1"

# The rule's pairs, one a line without the blanks around them, sorted.
pairs="$(tr ',' '\n' <<<"${rules[0]:-}" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//' | sort)"
wanted="$(printf '%s\n' 'ACTION=="add"' 'ATTR{latency_timer}="1"' 'DRIVER=="ftdi_sio"' \
    'SUBSYSTEM=="usb-serial"' | sort)"
[ "$pairs" = "$wanted" ] || fail "the rule's keys are
$pairs
not
$wanted"

finish udev-rule_test
