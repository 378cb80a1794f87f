#!/usr/bin/env bash
# The MIME file is well-formed XML, and the shared MIME database built from it alone gives each
# of the program's four file name endings its own type, which carries the program's icon.
# Usage: mime-types_test.sh PACKAGING_DIR
set -uo pipefail
tool=xmllint
source "$(dirname "${BASH_SOURCE[0]}")/../tools/tool_test_lib.sh"
packaging="$1"
definitions="$packaging/orvane6-mime.xml"

if ! report="$(xmllint --noout "$definitions" 2>&1)"; then
    fail "xmllint: $report"
fi

database="$work/mime"
mkdir -p "$database/packages"
cp "$definitions" "$database/packages/orvane6.xml"
if ! report="$(update-mime-database "$database" 2>&1 >/dev/null)"; then
    fail "update-mime-database: $report"
fi

# The type of each ending, by the database's glob list (lines weight:type:glob).
declare -A type_of
for ending in opr odg xpr o4tq; do
    type="$(awk -F: -v glob="*.$ending" '$3 == glob { print $2 }' "$database/globs2")"
    type_of[$ending]="$type"
    if [ -z "$type" ]; then
        fail "no type for *.$ending"
        continue
    fi
    grep -qx "$type" "$database/types" || fail "$type is not a known type"
    grep -qx "$type:orvane6" "$database/icons" || fail "$type does not carry the icon orvane6"
done
distinct="$(printf '%s\n' "${type_of[@]}" | sed '/^$/d' | sort -u | wc -l)"
[ "$distinct" -eq 4 ] || fail "the four endings share types: ${type_of[*]}"
# The plain forms are XML to every program that reads the database; the enciphered ones are not.
for ending in xpr o4tq; do
    grep -qx "${type_of[$ending]} application/xml" "$database/subclasses" ||
        fail "*.$ending is not a kind of XML"
done
for ending in opr odg; do
    ! grep -q "^${type_of[$ending]} " "$database/subclasses" ||
        fail "*.$ending is a kind of another type"
done

finish mime-types_test
