# Shared by the tool tests: a work folder removed on exit, failures counted by fail, the tool
# run by run, and the closing report. Sourced after "tool" is set.

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# run WANTED_STATUS ARGS...: runs the tool into $work/out and $work/err, checks the status.
run() {
    local wanted="$1" status
    shift
    "$tool" "$@" >"$work/out" 2>"$work/err"
    status=$?
    if [ "$status" -ne "$wanted" ]; then
        fail "$(basename "$tool") $* exited with $status, not $wanted: $(cat "$work/out" "$work/err")"
    fi
}

# finish NAME: exits 1 when a check failed.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "$1: all checks passed"
}
