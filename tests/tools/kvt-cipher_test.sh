#!/usr/bin/env bash
# Runs kvt-cipher as a user would and checks its files with openssl and with the check value
# computed here, bit by bit, from the parameters that docs/file-format.md gives.
# Usage: kvt-cipher_test.sh KVT_CIPHER FILE_FORMAT_DOC
set -euo pipefail
tool="$1"
doc="$2"

source "$(dirname "${BASH_SOURCE[0]}")/tool_test_lib.sh"

key="2b7e151628aed2a6abf7158809cf4f3c"
polynomial="$(grep -oE 'Polynomial: `0x[0-9A-Fa-f]{8}`' "$doc" | grep -oE '0x[0-9A-Fa-f]{8}')"
initial="$(grep -oE 'Initial value: `0x[0-9A-Fa-f]{8}`' "$doc" | grep -oE '0x[0-9A-Fa-f]{8}')"
if [ -z "$polynomial" ] || [ -z "$initial" ]; then
    echo "FAIL: $doc names no polynomial or initial value" >&2
    exit 1
fi

# The reflected check value over a file's bytes, complemented, as the trailer holds it.
trailer_of_bytes() {
    local reflected=0 bit value=$((initial)) byte step
    for ((bit = 0; bit < 32; bit++)); do
        if (((polynomial >> bit) & 1)); then
            reflected=$((reflected | (1 << (31 - bit))))
        fi
    done
    for byte in $(od -An -v -tu1 "$1"); do
        value=$((value ^ byte))
        for ((step = 0; step < 8; step++)); do
            if ((value & 1)); then
                value=$(((value >> 1) ^ reflected))
            else
                value=$((value >> 1))
            fi
        done
    done
    printf '%08x' $((~value & 0xFFFFFFFF))
}

# The last four bytes of a file as a little-endian number.
stored_trailer() {
    tail -c 4 "$1" | od -An -v -tx1 | awk '{ printf "%s%s%s%s", $4, $3, $2, $1 }'
}

# Deterministic, not very plain bytes.
make_plain() {
    head -c "$1" /dev/zero |
        openssl enc -aes-128-ctr -K 000102030405060708090a0b0c0d0e0f -iv 00000000000000000000000000000000 \
            > "$2"
}

blank_filled() {
    local length="$1" blocks
    blocks=$(((length + 15) / 16))
    cat "$2"
    head -c $((blocks * 16 - length)) /dev/zero | tr '\0' ' '
}

export ORVANE_CIPHER_KEY="$key"

# Enciphered files: openssl deciphers them to the blank-filled original, the trailer is the
# documented check value, and the tool's own round trip agrees.
for length in 0 1 15 16 17 1000; do
    plain="$work/plain-$length"
    make_plain "$length" "$plain"
    blank_filled "$length" "$plain" > "$work/expected-$length"
    "$tool" encipher "$plain" "$work/enc-$length" || fail "encipher of $length bytes"
    size=$(stat -c %s "$work/enc-$length")
    [ "$size" -eq $((($length + 15) / 16 * 16 + 4)) ] || fail "$length bytes enciphered to $size bytes"
    head -c -4 "$work/enc-$length" > "$work/cipher-$length"
    openssl enc -d -aes-128-ecb -nopad -K "$key" < "$work/cipher-$length" > "$work/openssl-$length" ||
        fail "openssl refused $length bytes"
    cmp -s "$work/openssl-$length" "$work/expected-$length" || fail "openssl deciphered $length bytes differently"
    [ "$(stored_trailer "$work/enc-$length")" = "$(trailer_of_bytes "$work/cipher-$length")" ] ||
        fail "trailer of $length bytes is not the documented check value"
    "$tool" decipher "$work/enc-$length" "$work/back-$length" || fail "decipher of $length bytes"
    cmp -s "$work/back-$length" "$work/expected-$length" || fail "round trip of $length bytes"
done

# A tampered file is refused with a clear message and leaves an existing target untouched.
cp "$work/enc-1000" "$work/tampered"
printf '\x5a' | dd of="$work/tampered" bs=1 seek=500 conv=notrunc status=none
echo "keep me" > "$work/target"
if "$tool" decipher "$work/tampered" "$work/target" 2> "$work/stderr"; then
    fail "a tampered file was deciphered"
fi
grep -q "is not an enciphered file" "$work/stderr" || fail "no clear message for a tampered file: $(cat "$work/stderr")"
[ "$(cat "$work/target")" = "keep me" ] || fail "a refused file changed the target"
head -c -1 "$work/enc-17" > "$work/cut"
if "$tool" decipher "$work/cut" "$work/cut-out" 2> /dev/null; then
    fail "a file with a cut trailer was deciphered"
fi
[ ! -e "$work/cut-out" ] || fail "a refused file left output behind"
[ -z "$(find "$work" -name '.kvt-*')" ] || fail "temporary files left behind"

# Standard input and output, named "-", in a pipeline both ways: a log can be read into a pager.
cat "$work/plain-1000" | "$tool" encipher - - | "$tool" decipher - "$work/piped-back" ||
    fail "a pipeline through standard input and output"
cmp -s "$work/piped-back" "$work/expected-1000" || fail "the pipeline's round trip differs"
cat "$work/plain-1000" | "$tool" encipher - "$work/from-stdin" || fail "enciphering standard input"
cmp -s "$work/from-stdin" "$work/enc-1000" || fail "standard input enciphered differently"
"$tool" decipher "$work/enc-17" - | cmp -s - "$work/expected-17" || fail "deciphering to standard output"
# A refused file gives nothing on standard output, only the message.
status=0
"$tool" decipher "$work/tampered" - > "$work/stdout" 2> "$work/stderr" || status=$?
[ "$status" -eq 1 ] || fail "a tampered file to standard output gave status $status"
[ ! -s "$work/stdout" ] || fail "a tampered file reached standard output"
grep -q "is not an enciphered file" "$work/stderr" || fail "no clear message for a tampered standard-output file"
status=0
head -c 20 "$work/enc-17" | "$tool" decipher - "$work/stdin-out" 2> "$work/stderr" || status=$?
[ "$status" -eq 1 ] || fail "a cut standard input gave status $status"
grep -q "standard input is not an enciphered file" "$work/stderr" || fail "no clear message for a cut standard input: $(cat "$work/stderr")"
[ ! -e "$work/stdin-out" ] || fail "a cut standard input left output behind"

# Targets that are not replaced: each refused with a message that says why, and left as it was.
echo "locked" > "$work/locked"
chmod 0444 "$work/locked"
if "$tool" encipher "$work/plain-17" "$work/locked" 2> "$work/stderr"; then
    fail "a read-only target was replaced"
fi
grep -q "cannot write $work/locked: the target is read-only" "$work/stderr" || fail "no clear message for a read-only target: $(cat "$work/stderr")"
[ "$(cat "$work/locked")" = "locked" ] || fail "a read-only target changed"
mkfifo "$work/fifo"
if "$tool" encipher "$work/plain-17" "$work/fifo" 2> "$work/stderr"; then
    fail "a FIFO target was written"
fi
grep -q "the target is a FIFO, not a regular file" "$work/stderr" || fail "no clear message for a FIFO: $(cat "$work/stderr")"
[ -p "$work/fifo" ] || fail "the FIFO is gone"
mkdir "$work/folder"
if "$tool" encipher "$work/plain-17" "$work/folder" 2> "$work/stderr"; then
    fail "a folder target was written"
fi
grep -q "the target is a folder, not a regular file" "$work/stderr" || fail "no clear message for a folder: $(cat "$work/stderr")"
# A link is followed: the file it points to is replaced and the link stays.
cp "$work/plain-17" "$work/pointed"
ln -s pointed "$work/link"
"$tool" encipher "$work/link" "$work/link" || fail "enciphering through a link"
[ -L "$work/link" ] || fail "the link became a file"
cmp -s "$work/pointed" "$work/enc-17" || fail "the file the link points to does not hold the enciphered text"
[ -z "$(find "$work" -name '.kvt-*')" ] || fail "temporary files left behind"

# The file may be its own target.
cp "$work/plain-17" "$work/in-place"
"$tool" encipher "$work/in-place" "$work/in-place" && "$tool" decipher "$work/in-place" "$work/in-place" ||
    fail "enciphering and deciphering in place"
cmp -s "$work/in-place" "$work/expected-17" || fail "round trip in place"

# A malformed key is refused, named and not echoed.
malformed="0123456789abcdef0123456789abcde"
if ORVANE_CIPHER_KEY="$malformed" "$tool" encipher "$work/plain-17" "$work/bad-key" 2> "$work/stderr"; then
    fail "a malformed key was taken"
fi
grep -q "ORVANE_CIPHER_KEY.*32 hexadecimal digits" "$work/stderr" || fail "no clear message for a malformed key"
if grep -q "$malformed" "$work/stderr"; then
    fail "the key was echoed"
fi
[ ! -e "$work/bad-key" ] || fail "a malformed key left output behind"

# Without the setting the built-in key is used: another ciphertext, the same round trip.
(
    unset ORVANE_CIPHER_KEY
    "$tool" encipher "$work/plain-1000" "$work/builtin" && "$tool" decipher "$work/builtin" "$work/builtin-back"
) || fail "round trip with the built-in key"
cmp -s "$work/builtin-back" "$work/expected-1000" || fail "round trip with the built-in key differs"
if cmp -s "$work/builtin" "$work/enc-1000"; then
    fail "the key setting did not change the key"
fi

# Wrong use.
status=0
"$tool" > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "no arguments gave status $status"
status=0
"$tool" scramble "$work/plain-1" "$work/x" > /dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "an unknown verb gave status $status"
if "$tool" encipher "$work/missing" "$work/x" 2> "$work/stderr"; then
    fail "a missing input was taken"
fi
grep -q "cannot open" "$work/stderr" || fail "no clear message for a missing input"

finish kvt-cipher
