#!/usr/bin/env bash
# kvt-bench-gui leaves the user's folders as they were: run with a home, configuration, data and
# cache folder of the user's (holding the program's preferences, or nothing), each is the same
# afterwards, byte for byte and to the second, and its temporary folder is left empty.
# Usage, under the window tests' launcher for a display:
#   run-gui-test kvt-bench-gui_user_folders_test.sh KVT_BENCH_GUI
set -uo pipefail
tool="$1"

source "$(dirname "${BASH_SOURCE[0]}")/../tools/tool_test_lib.sh"

# What a folder holds: each path's kind, mode, size and time, and each file's bytes.
snapshot() {
    (
        cd "$1" || exit 1
        find . -printf '%p %y %m %s %T@\n' | sort
        find . -type f -print0 | sort -z | xargs -0 -r sha256sum
    )
}

# The program's preferences as a user who has run it has them: another mode, a port, and the
# main window's place.
with_preferences() {
    local prefs="$1/config/Korvalt/Orvane 6"
    mkdir -p "$prefs" "$1/data/Korvalt/Orvane 6/Programs"
    cat >"$prefs/user.prefs" <<'PREFS'
"UserModeCurrent"=dword:00000001
"ComPortCurrent"=sz:"COM3\0"
"WindowPlacement"=binary:2c00000000000000010000000000000000000000000000000000000064000000640000002003000058020000
PREFS
    printf '"LogFilter"=dword:0000000f\n' >"$prefs/machine.prefs"
}

nothing() {
    :
}

while read -r setup; do
    user="$work/$setup"
    temporary="$work/tmp-$setup"
    mkdir -p "$user"/{home,config,data,cache,runtime} "$temporary"
    "$setup" "$user"
    snapshot "$user" >"$work/before"
    # The launcher's folders are the benchmark's own only because the launcher says so: the run
    # stands for one started by hand, in the user's folders.
    env -u KVT_TEST_OWN_FOLDERS HOME="$user/home" XDG_CONFIG_HOME="$user/config" \
        XDG_DATA_HOME="$user/data" XDG_CACHE_HOME="$user/cache" XDG_RUNTIME_DIR="$user/runtime" \
        TMPDIR="$temporary" "$tool" --modules 2 --blocks 4 --params 10 --rounds 1 --steps-only \
        >"$work/out" 2>"$work/err"
    status=$?
    if [ "$status" -ne 0 ]; then
        fail "$setup: kvt-bench-gui exited with $status: $(cat "$work/out" "$work/err")"
    fi
    if [ -n "$(ls -A "$temporary")" ]; then
        fail "$setup: left in the temporary folder: $(ls -A "$temporary")"
    fi
    if ! snapshot "$user" | diff "$work/before" - >"$work/diff"; then
        fail "$setup: the user's folders changed: $(cat "$work/diff")"
    fi
done <<CASES
with_preferences
nothing
CASES

finish "kvt-bench-gui user folders"
