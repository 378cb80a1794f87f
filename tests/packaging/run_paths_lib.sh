# Shared by the packaging tests, sourced after tool_test_lib.sh: the run paths of a tree's ELF
# files. The loader takes an empty element of a RUNPATH or RPATH for the working folder, and a
# relative one from it, so a library put in the folder a program is started from would run
# inside the program: every element must be absolute or start at the binary's own folder
# ($ORIGIN).

# run_path_is_safe RUN_PATH: whether every element of the colon-separated run path is absolute
# or $ORIGIN-based. An empty run path is one empty element.
run_path_is_safe() {
    local rest="$1:" element
    while [ -n "$rest" ]; do
        element="${rest%%:*}"
        rest="${rest#*:}"
        case "$element" in
        /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
        *) return 1 ;;
        esac
    done
}

# unsafe_run_paths FOLDER: prints "FILE: RUN_PATH" for each ELF file below the folder with a
# RUNPATH or RPATH that is not safe; prints nothing when every one is.
unsafe_run_paths() {
    local file magic elf_files=() run_path
    while IFS= read -r -d '' file; do
        magic=""
        IFS= read -r -n 4 magic <"$file" 2>/dev/null || true
        [ "$magic" = $'\x7fELF' ] && elf_files+=("$file")
    done < <(find "$1" -type f -print0)
    [ "${#elf_files[@]}" -ne 0 ] || return 0
    # One readelf for all: given more than one file, it heads each file's part "File: NAME".
    while IFS=$'\t' read -r file run_path; do
        run_path_is_safe "$run_path" || printf '%s: %s\n' "$file" "$run_path"
    done < <(LC_ALL=C readelf -d -W -- "${elf_files[@]}" 2>/dev/null | awk -v file="${elf_files[0]}" '
        /^File: / { file = substr($0, 7); next }
        /\((RUNPATH|RPATH)\)/ {
            path = $0
            sub(/^[^[]*\[/, "", path)
            sub(/\]$/, "", path)
            print file "\t" path
        }')
}

# check_run_paths FOLDER WHAT: fails the test, naming WHAT, for each unsafe run path below the
# folder.
check_run_paths() {
    local found
    found="$(unsafe_run_paths "$1")"
    [ -z "$found" ] || fail "$2 with an empty or relative run path element:
$found"
}
