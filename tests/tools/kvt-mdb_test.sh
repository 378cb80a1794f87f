#!/usr/bin/env bash
# Runs kvt-mdb as a developer would: lint over every sample definition (plain and enciphered) and
# every broken fixture, dump over the sample folder and the fixture folders.
# Usage: kvt-mdb_test.sh KVT_MDB SAMPLE_SOURCES SAMPLE_DATA FIXTURES EXPECTED_SAMPLE_DUMP
#                        EXPECTED_SAMPLE_BUILD
set -uo pipefail
tool="$1"
sources="$2"
data="$3"
fixtures="$4"
expected_dump="$5"
expected_build="$6"

source "$(dirname "${BASH_SOURCE[0]}")/tool_test_lib.sh"

expect_in() { # FILE TEXT
    if ! grep -qF -- "$2" "$1"; then
        fail "expected \"$2\" in: $(cat "$1")"
    fi
}

# Every sample passes lint, as its plain source and as the enciphered file the build made.
count=0
for file in "$sources"/MDF*.xmd "$data"/MDF*.XMKV; do
    run 0 lint "$file"
    expect_in "$work/out" "$file: ok"
    count=$((count + 1))
done
[ "$count" -ge 2 ] || fail "no sample definitions found in $sources and $data"

# Every broken fixture fails with its error on its line.
while IFS='|' read -r file message; do
    run 1 lint "$fixtures/mdb/$file"
    expect_in "$work/out" "$fixtures/mdb/$message"
done <<'CASES'
unknown-element.xmd|unknown-element.xmd:20: error: unknown element <NVRec>
missing-required-attribute.xmd|missing-required-attribute.xmd:10: error: <VersionName> lacks the required attribute AcceptsVer
duplicate-identifier.xmd|duplicate-identifier.xmd:16: error: the identifier "TypeA" is taken already by <Item> on line 13
hex-without-prefix.xmd|hex-without-prefix.xmd:9: error: ModID="0B60" of <ModuleDefinition> does not convert: a hexadecimal value begins with "0x"
blank-in-list.xmd|blank-in-list.xmd:11: error: AcceptsVer="1, 2" of <VersionName> does not convert: lists and ranges take no blanks
wrong-trailer/MDF0c00.XMKV|wrong-trailer/MDF0c00.XMKV: error: the file cannot be read or deciphered
CASES
# Each file of the folder fixtures is sound on its own.
for file in wrong-trailer/MDF0c20.XMKV same-module-id/MDF0d00.XMKV same-module-id/MDF0d20.XMKV; do
    run 0 lint "$fixtures/mdb/$file"
done

# Files the program loads, with the faults only lint reports: every finding, in line order.
run 1 lint "$fixtures/mdb-lint/lint-faults.xmd"
f="$fixtures/mdb-lint/lint-faults.xmd"
cat >"$work/expected" <<FINDINGS
$f:16: error: Parity="Evn" of <CommsProtocolRec>: "Evn" is no name of its value type
$f:22: error: Handler="NoSuchHandler" of <SegmentRec> names no element
$f:27: error: Id="ParameterWhoseIdentifierRunsBeyondTheSixtyThreeCharactersOfItsField" of <ItemParam> is 67 characters long; the reader keeps 63
$f:29: error: View="DMX" of <Use> holds "X", which names no bit
$f:30: error: Ref="EmptyItem" of <AnaDisp> names <Item> on line 24, which holds no record
$f:30: error: ShowIf of <AnaDisp>: the name "SPEED_RED" contains the operator word "RED"
$f:32: error: ShowIf of <TxtDisp>: the name "xHIDE" contains the operator word "HIDE"
$f:33: error: Ref="ParameterWhoseIdentifierRunsBeyondTheSixtyThreeCharactersOfItsFieldToo" of <MinLimit> is 70 characters long; the reader keeps 63
$f: 8 errors
FINDINGS
diff -u "$work/expected" "$work/out" >&2 || fail "lint findings of $f differ"

run 1 lint "$fixtures/mdb-lint/head-beyond-100.xmd"
f="$fixtures/mdb-lint/head-beyond-100.xmd"
expect_in "$work/out" "$f:113: error: <VersionName> is element 106 of the file; the scan of the module database reads only the first 100"
expect_in "$work/out" "$f:116: error: <TypeNameRec> is element 109 of the file"

# A QV block whose transfer framing seeds its checksum with the command cannot be read.
run 1 lint "$fixtures/mdb-lint/qv-command-seeded-checksum.xmd"
f="$fixtures/mdb-lint/qv-command-seeded-checksum.xmd"
cat >"$work/expected" <<FINDINGS
$f:30: error: <TransferFraming> of a QV block has both HasCHK and CMDInChkSum: the block read checks the plain word sum, the framing one seeded with the command, so the block can never be read
$f: 1 error
FINDINGS
diff -u "$work/expected" "$work/out" >&2 || fail "lint findings of $f differ"

# Framings whose checksum covers an odd number of bytes in every frame they can carry.
run 1 lint "$fixtures/mdb-lint/odd-checksum.xmd"
f="$fixtures/mdb-lint/odd-checksum.xmd"
odd="covers an odd number of bytes, leaving the last unchecked, so the block is never written"
odd="$odd or read"
cat >"$work/expected" <<FINDINGS
$f:34: error: <TransferFraming>: the checksum of every 5-byte sub-block $odd
$f:40: error: <TransferFraming>: the checksum of every 5-byte sub-block $odd
$f:45: error: <BlockFraming>: in every frame its length field allows the checksum $odd
$f: 3 errors
FINDINGS
diff -u "$work/expected" "$work/out" >&2 || fail "lint findings of $f differ"

# Backed-up modules whose backup leaves a block of their program out: the fixture's version-2
# record, and the sample power module as it was before its backup nested the drive block.
while IFS='|' read -r file line module block; do
    f="$fixtures/$file"
    run 1 lint "$f"
    printf '%s\n' "$f:$line: error: module $module is backed up but its program block \"$block\" is not in its backup" \
        "$f: 1 error" >"$work/expected"
    diff -u "$work/expected" "$work/out" >&2 || fail "lint findings of $f differ"
done <<'CASES'
mdb-lint/backup-gap.xmd|90|0x0E40|BlkLabel
backup-gap/MDF0120.xmd|122|0x0120|BlkDrive
CASES

run 1 lint "$work/no-such-file.xmd"
# A folder is said to be one, not taken for a file that is not XML.
mkdir "$work/folder.xmd"
run 1 lint "$work/folder.xmd"
expect_in "$work/out" "$work/folder.xmd: error: this is a folder, not a file; lint checks one file (dump scans a folder)"
run 1 lint "$data"
expect_in "$work/out" "this is a folder, not a file"

# The sample folder: every module in ascending ID, nothing skipped.
run 0 dump "$data"
diff -u "$expected_dump" "$work/out" >&2 || fail "dump of $data differs from $expected_dump"
[ ! -s "$work/err" ] || fail "dump of $data complained: $(cat "$work/err")"
for file in "$sources"/MDF*.xmd; do
    id="$(grep -oE 'ModID="0x[0-9A-Fa-f]{4}"' "$file" | head -1 | grep -oE '0x[0-9A-Fa-f]{4}' | tr a-f A-F | sed 's/^0X/0x/')"
    expect_in "$work/out" "$id \""
done

# A file that cannot be opened is skipped and named; its neighbour registers (trailing "/").
run 1 dump "$fixtures/mdb/wrong-trailer/"
expect_in "$work/out" '0x0C20 "Intact neighbour fixture"'
expect_in "$work/out" "  version 2 accepts 1-2 types 1,2"
expect_in "$work/err" "MDF0c00.XMKV is not registered: it cannot be opened or deciphered"

# Of two files of one module ID the first in name order registers.
run 1 dump "$fixtures/mdb/same-module-id"
expect_in "$work/out" '0x0D00 "Module 0x0D00, first file"'
expect_in "$work/err" "MDF0d20.XMKV is not registered: module 0x0D00 is registered from $fixtures/mdb/same-module-id/MDF0d00.XMKV already"
[ "$(grep -c '^0x' "$work/out")" -eq 1 ] || fail "same-module-id lists more than one module"

# build: a module of the sample folder with defaults; the item and segment lines follow the head
# (a debug name may hold blanks: a text line is named by its text).
run 0 build "$data" 0xA000 0 0
head -1 "$work/out" | grep -qE '^module 0xA000 version 0 type 0: [0-9]+ items$' ||
    fail "build head line: $(head -1 "$work/out")"
grep -vE '^(module 0xA000 |0x[0-9A-F]{4} [0-9]+ .*$|segment 0x[0-9A-F]{4}:( [0-9A-F]+)?$)' "$work/out" >"$work/odd" &&
    fail "build lines of another form: $(cat "$work/odd")"
[ ! -s "$work/err" ] || fail "a clean build wrote to stderr: $(cat "$work/err")"
# The whole listing, read through by hand once. Items take the place of their identifier in the
# sorted identifier index, sections included: 0x000B is the section "Blocks" ("BlkZemaSensors"
# sorts before it, "k" before "o") and 0x000E "CopySets" ("CS..." before "Co..."); of 0x0017 to
# 0x0019, "Icons" and "ModuleProperties" are sections and "KerbDetect" has no record before
# version 1, so none of the three makes an item. The displays take 0x8000 on in
# document order: the group "DGZema" has the warning line 0x8000, the type-0 option display
# 0x8001 and its label 0x8002 (the type-1 one is not visited), two value displays with labels,
# then its RefDisp uses up 0x8007 without an item; "DGZemaAssist" puts its row at 0x800E with
# the row's two displays unlabelled at 0x800F and 0x8010, skips the type-1 "AutoSlow" and the
# version-1 "KerbDetect", and its RefDisp uses up 0x8015. Segment 0x0023 is "SegZema" at its
# version-0 size of 4 bytes.
diff -u "$expected_build" "$work/out" >&2 || fail "build of 0xA000 0 0 differs from $expected_build"
# A version the module lacks: the failure line on stderr, nothing built.
# A module that takes its type from its master's type parameter is built beside the master, as
# in a program that holds both: the newest master, in the same type.
run 0 build "$data" 0x0A00 2 1
expect_in "$work/out" "module 0x0A00 version 2 type 1:"
expect_in "$work/out" \
    "typed beside module 0x0800 version 15 type 1, as in a program that holds both"
[ ! -s "$work/err" ] || fail "a clean build of 0x0A00 wrote to stderr: $(cat "$work/err")"
run 1 build "$data" 0xA000 7 0
expect_in "$work/err" "BuildUntypedVersionOfModule: - Failed"
[ ! -s "$work/out" ] || fail "a failed build printed: $(cat "$work/out")"
# A type the version lacks: the module stays untyped and is listed with type 253.
run 1 build "$data" 0xA000 0 9
expect_in "$work/err" "AddTypeSpecificInformationToModule: - Failed"
expect_in "$work/out" "module 0xA000 version 0 type 253:"
run 2 build "$data" 0xA000 zero 0
run 2 build "$data" 0x10000 0 0

mkdir "$work/empty"
run 1 dump "$work/empty"
expect_in "$work/err" "no module definition registers from"
run 1 dump "$work/no-such-folder"
run 2
run 2 check "$data"

finish kvt-mdb
