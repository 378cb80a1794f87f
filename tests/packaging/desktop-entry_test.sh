#!/usr/bin/env bash
# The menu entry passes desktop-file-validate, starts the program with the file it is given,
# shows the program's icon, and offers the program for every file type the MIME file defines.
# Usage: desktop-entry_test.sh PACKAGING_DIR
set -uo pipefail
tool=desktop-file-validate
source "$(dirname "${BASH_SOURCE[0]}")/../tools/tool_test_lib.sh"
packaging="$1"
entry="$packaging/orvane6.desktop"

if ! command -v desktop-file-validate >/dev/null; then
    echo "desktop-file-validate is missing: scripts/install-deps installs desktop-file-utils" >&2
    exit 1
fi
if ! report="$(desktop-file-validate "$entry" 2>&1)" || [ -n "$report" ]; then
    fail "desktop-file-validate: $report"
fi

# value KEY: the key's value in the entry's main group.
value() {
    sed -n "/^\[Desktop Entry\]/,/^\[/ s/^$1=//p" "$entry"
}
[ "$(value Exec)" = "Orvane6 %f" ] || fail "Exec is '$(value Exec)'"
[ "$(value Icon)" = "orvane6" ] || fail "Icon is '$(value Icon)'"
[ "$(value Type)" = "Application" ] || fail "Type is '$(value Type)'"
[ "$(value Terminal)" = "false" ] || fail "Terminal is '$(value Terminal)'"

offered="$(value MimeType | tr ';' '\n' | sed '/^$/d' | sort)"
defined="$(grep -o '<mime-type type="[^"]*"' "$packaging/orvane6-mime.xml" | sed 's/.*type="//; s/"$//' | sort)"
[ -n "$defined" ] || fail "the MIME file defines no type"
[ "$offered" = "$defined" ] || fail "MimeType lists '$offered', the MIME file defines '$defined'"

finish desktop-entry_test
