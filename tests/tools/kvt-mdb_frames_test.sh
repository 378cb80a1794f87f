#!/usr/bin/env bash
# Runs "kvt-mdb frames" as a developer would: over a hand-made definition whose frames are known,
# and over the sample database.
# Usage: kvt-mdb_frames_test.sh KVT_MDB KVT_CIPHER FIXTURE_XMD SAMPLE_DATA
set -uo pipefail
tool="$1"
cipher="$2"
fixture="$3"
data="$4"

source "$(dirname "${BASH_SOURCE[0]}")/tool_test_lib.sh"

mkdir "$work/mdb"
"$cipher" encipher "$fixture" "$work/mdb/MDF0b30.XMKV" || fail "cannot encipher $fixture"

# The "File" lists in ascending ID (0x000D, then 0x000E), blocks in list order. The first block:
# 0xFC and the length in words, DFVN 1 and PRN 0, the five segment bytes, the checksum. The
# second: the transfer length (15 words) in its first sub-block, eight data bytes and the check
# word in each of the four sub-blocks 1 to 4.
run 0 frames "$work/mdb" 0x0B30 1 0 File
cat >"$work/expected" <<'FRAMES'
0x000D 0x0001 18 0: FC06010000000000000002F9
0x000D 0x0002 19 1: 000F0000000000000000FFF0
0x000D 0x0002 19 2: 00000000000000000000FFFF
0x000D 0x0002 19 3: 00000000000000000000FFFF
0x000D 0x0002 19 4: 00000000000000000000FFFF
0x000E 0x0002 19 1: 000F0000000000000000FFF0
0x000E 0x0002 19 2: 00000000000000000000FFFF
0x000E 0x0002 19 3: 00000000000000000000FFFF
0x000E 0x0002 19 4: 00000000000000000000FFFF
FRAMES
diff "$work/expected" "$work/out" >"$work/diff" || fail "File frames differ: $(cat "$work/diff")"
[ ! -s "$work/err" ] || fail "a clean run wrote to stderr: $(cat "$work/err")"

# A block that cannot be written is named on stderr; the others are still printed, except the
# one the list only reads.
run 1 frames "$work/mdb" 0x0B30 1 0 Controller
[ "$(cat "$work/out")" = "0x000C 0x0001 18 0: FC06010000000000000002F9" ] ||
    fail "Controller frames: $(cat "$work/out")"
grep -qF "block 0x0003 BlkNoCommand could not be written" "$work/err" ||
    fail "the failing block is not named: $(cat "$work/err")"

# A build that fails prints no frames; wrong arguments are refused.
run 1 frames "$work/mdb" 0x0B30 7 0 File
[ ! -s "$work/out" ] || fail "a failed build printed frames: $(cat "$work/out")"
run 2 frames "$work/mdb" 0x0B30 1 0 Disk
run 2 frames "$work/mdb" 0x0B30 one 0 File

# A sample module: every line has the form, lists come in ascending ID.
run 0 frames "$data" 0xA000 0 0 File
[ -s "$work/out" ] || fail "no frames for the sample module"
grep -vE '^0x[0-9A-F]{4} 0x[0-9A-F]{4} [0-9]+ [0-9]+: [0-9A-F]+$' "$work/out" >"$work/odd" &&
    fail "frame lines of another form: $(cat "$work/odd")"
cut -d' ' -f1 "$work/out" | sort -c 2>/dev/null || fail "lists out of order: $(cat "$work/out")"

finish "kvt-mdb frames"
