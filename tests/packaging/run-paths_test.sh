#!/usr/bin/env bash
# Every ELF file of the build finds its libraries only through absolute or $ORIGIN-based run
# paths (run_paths_lib.sh), never through the folder it is started from. The check itself is
# first held to run paths of each kind, and to small libraries linked with them as RUNPATH and
# as RPATH.
# Usage: run-paths_test.sh BUILD_DIR C_COMPILER
set -uo pipefail
tool=readelf
source "$(dirname "${BASH_SOURCE[0]}")/../tools/tool_test_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/run_paths_lib.sh"
build="$1" compiler="$2"

# ---- Run paths: safe or unsafe, the run path
cases=(
    'safe|$ORIGIN'
    'safe|$ORIGIN/../../bin:/usr/lib/orvane6'
    'safe|${ORIGIN}/lib:${ORIGIN}'
    'safe|/usr/lib/x86_64-linux-gnu'
    'unsafe|'
    'unsafe|$ORIGIN:'
    'unsafe|$ORIGIN:/work/build/bin:'
    'unsafe|:$ORIGIN'
    'unsafe|$ORIGIN::/usr/lib'
    'unsafe|lib'
    'unsafe|./lib:$ORIGIN'
    'unsafe|$ORIGIN/../lib:bin'
    'unsafe|$ORIGINAL'
)
for entry in "${cases[@]}"; do
    IFS='|' read -r wanted run_path <<<"$entry"
    if run_path_is_safe "$run_path"; then
        [ "$wanted" = safe ] || fail "the run path '$run_path' is called safe"
    else
        [ "$wanted" = unsafe ] || fail "the run path '$run_path' is called unsafe"
    fi
done

# ---- Libraries as the linker writes them
# library FILE TAGS RUN_PATH: links an empty shared library with the run path, as RUNPATH (TAGS
# new) or as RPATH (old).
library() {
    mkdir -p "$(dirname "$1")"
    "$compiler" -shared -nostdlib -o "$1" -x c /dev/null "-Wl,--$2-new-dtags" "-Wl,-rpath,$3" \
        2>"$work/link.log" || fail "linking $1 with the run path '$3': $(cat "$work/link.log")"
}
library "$work/one/libempty.so" enable '$ORIGIN:'
library "$work/many/libsafe.so" enable '$ORIGIN:/usr/lib'
library "$work/many/libempty.so" enable ':/usr/lib'
library "$work/many/sub/librelative.so" disable 'lib'
# A script is no ELF file, and is passed over.
printf '#!/bin/sh\n' >"$work/many/script"

found="$(unsafe_run_paths "$work/one")"
[ "$found" = "$work/one/libempty.so: \$ORIGIN:" ] || fail "the one library: '$found'"
found="$(unsafe_run_paths "$work/many" | LC_ALL=C sort)"
wanted="$work/many/libempty.so: :/usr/lib
$work/many/sub/librelative.so: lib"
[ "$found" = "$wanted" ] || fail "the libraries: '$found', not '$wanted'"

# ---- The build
check_run_paths "$build" "binaries of the build"

finish run-paths_test
