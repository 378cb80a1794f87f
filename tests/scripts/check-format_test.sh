#!/usr/bin/env bash
# Runs scripts/check-format over small git trees with the repository's .clang-format: a formatted
# one, the same tree with one badly laid out source at a time, tracked or only written (reported,
# then formatted by --fix as the formatter writes it), and a tree whose .clang-format the
# formatter cannot read.
# Usage: check-format_test.sh CHECK_FORMAT CLANG_FORMAT_FILE
set -uo pipefail
tool="$1"
style="$2"

source "$(dirname "${BASH_SOURCE[0]}")/../tools/tool_test_lib.sh"

# The trees' git reads no configuration of the user's or the machine's.
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1

# write TREE FILE LINE...: writes the lines into the file of the tree, which git does not track.
write() {
    local tree="$1" file="$2"
    shift 2
    mkdir -p "$(dirname "$tree/$file")"
    printf '%s\n' "$@" >"$tree/$file"
}

# put TREE FILE LINE...: writes the lines into the file of the tree and tracks it.
put() {
    write "$@"
    git -C "$1" add -- "$2"
}

clean="$work/clean"
mkdir -p "$clean"
git -C "$clean" init -q
cp "$style" "$clean/.clang-format"
put "$clean" "Lib/Core/Module.h" "#pragma once" "" "#include <map>" "#include <vector>" "" \
    "class Module {" "public:" "    int* Find(int id);" "};"
put "$clean" "plugins/TPN/Tpn.cpp" '#include "Tpn.h"' "" "int Twice(int value) {" \
    "    return 2 * value;" "}"
put "$clean" "tests/fixtures/plugin.c" "int Validate(void) {" "    return 1;" "}"
# A table laid out by hand, kept so between the formatter's markers.
put "$clean" "tools/sim/Table.cc" "// clang-format off" \
    "const int kTable[] = {1,  2," "                      30, 4};" "// clang-format on"
# Neither a source git ignores (a build's) nor a file that is not a C or C++ source is checked.
put "$clean" ".gitignore" "/build-*/"
write "$clean" "build-dev/Loose.cpp" "int   Loose( ) {return 0;}"
put "$clean" "docs/sample.txt" "int   Sample( ) {return 0;}"

run 0 "$clean"
if [ -s "$work/err" ]; then
    fail "the formatted tree: reported $(cat "$work/err")"
fi

# Each case: how the file comes into the tree (put: tracked, write: written and not yet added),
# the file, its lines as written, and its lines as the formatter writes them, each list
# separated by "/".
cases=(
    "put|Lib/Core/Module.h|#pragma once/class Module {/public:/  int *Find(int id);/};|#pragma once/class Module {/public:/    int* Find(int id);/};"
    "put|Lib/Core/Order.h|#pragma once/#include <vector>/#include <map>|#pragma once/#include <map>/#include <vector>"
    "put|plugins/TPN/Tpn.cpp|int Twice(int value) { return 2 * value; }|int Twice(int value) {/    return 2 * value;/}"
    "put|tests/fixtures/plugin.c|int Validate(void)/{/    return 1;/}|int Validate(void) {/    return 1;/}"
    "put|tools/sim/Sim.hpp|void Run(int first, int second, int third, int fourth, int fifth, int sixth, int seventh, int eighth);|void Run(int first, int second, int third, int fourth, int fifth, int sixth, int seventh,/         int eighth);"
    "write|app/frame/NewPage.cpp|int Twice(int value) { return 2 * value; }|int Twice(int value) {/    return 2 * value;/}"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r how file written formatted <<<"$entry"
    tree="$work/case"
    rm -rf "$tree"
    cp -r "$clean" "$tree"
    IFS='/' read -r -a lines <<<"$written"
    "$how" "$tree" "$file" "${lines[@]}"

    run 1 "$tree"
    if ! grep -qF "$file: not as clang-format writes it" "$work/err"; then
        fail "$file as \"$written\": not reported: $(cat "$work/err")"
    fi
    if [ "$(grep -c ': not as clang-format writes it' "$work/err")" -ne 1 ]; then
        fail "$file as \"$written\": not the one source reported: $(cat "$work/err")"
    fi

    run 0 --fix "$tree"
    if [ "$(cat "$work/out")" != "$file: formatted" ]; then
        fail "$file as \"$written\": --fix said \"$(cat "$work/out")\""
    fi
    IFS='/' read -r -a lines <<<"$formatted"
    if [ "$(cat "$tree/$file")" != "$(printf '%s\n' "${lines[@]}")" ]; then
        fail "$file as \"$written\": --fix wrote \"$(cat "$tree/$file")\""
    fi
    if ! cmp -s "$clean/build-dev/Loose.cpp" "$tree/build-dev/Loose.cpp"; then
        fail "$file as \"$written\": --fix formatted a file git ignores"
    fi
    run 0 "$tree"
done

# A .clang-format the formatter cannot read: the check fails, and does not call the sources
# badly laid out.
tree="$work/case"
rm -rf "$tree"
cp -r "$clean" "$tree"
printf '%s\n' "NoSuchOption: true" >>"$tree/.clang-format"
run 2 "$tree"
if grep -qF "not as clang-format writes it" "$work/err"; then
    fail "an unreadable .clang-format: sources reported as badly laid out: $(cat "$work/err")"
fi

finish check-format
