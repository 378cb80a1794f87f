#!/usr/bin/env bash
# Installs the build into a scratch root as a package would (prefix /usr) and checks the tree:
# the program folder holds the program's own files only, with the link the search path finds and
# a run path to the folder itself; the data read-only beside the desktop files, the icons and the
# udev rule. Then starts the installed program through its link under a virtual display, with
# empty user folders, until its start has copied every installed data file into the user's data
# folder.
# Usage: install_test.sh BUILD_DIR RUN_GUI_TEST BINDIR PROGRAM_DIR DATA_DIR DATAROOT_DIR
#        CORE_FILE_NAME CORE_SONAME
set -uo pipefail
tool=cmake
source "$(dirname "${BASH_SOURCE[0]}")/../tools/tool_test_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/run_paths_lib.sh"
build="$1" run_gui_test="$2" bindir="$3" program_dir="$4" data_dir="$5" dataroot="$6"
core_file="$7" core_soname="$8"

root="$work/root"
usr="$root/usr"
if ! DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    fail "cmake --install failed"
    finish install_test
fi

# ---- The program folder and the link
link="$usr/$bindir/Orvane6"
[ -L "$link" ] || fail "$bindir/Orvane6 is not a symbolic link"
case "$(readlink "$link")" in
/*) fail "the link is absolute: $(readlink "$link")" ;;
esac
[ "$(realpath "$link")" = "$(realpath "$usr/$program_dir/Orvane6")" ] ||
    fail "the link leads to $(realpath "$link")"
listing="$(cd "$usr/$program_dir" && ls -A | sort)"
wanted="$(printf '%s\n' Orvane6 Renewer "$core_file" "$core_soname" libKVT_Resource.so | sort -u)"
[ "$listing" = "$wanted" ] || fail "the program folder holds
$listing
not
$wanted"
[ -L "$usr/$program_dir/$core_soname" ] || fail "$core_soname is not the link to $core_file"
for binary in Orvane6 Renewer "$core_file" libKVT_Resource.so; do
    runpath="$(readelf -d "$usr/$program_dir/$binary" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')"
    [ "$runpath" = '$ORIGIN' ] || fail "$binary has the run path '$runpath'"
done
check_run_paths "$root" "installed binaries"
# The loader takes the core library from the program's folder, started through the link.
loaded="$(LD_TRACE_LOADED_OBJECTS=1 "$link" 2>&1 | grep "$core_soname")"
[[ "$loaded" == *"=> $(realpath "$usr/$program_dir")/$core_soname "* ]] ||
    fail "the core library comes from: $loaded"

# ---- The data: every file of the build's data folders, read-only to others
data_files() {
    (cd "$1" && find "MDB" "System Builder" "Plug Ins" -type f 2>/dev/null | sort)
}
built="$(data_files "$build/data")"
installed="$(data_files "$usr/$data_dir")"
[ -n "$built" ] || fail "the build has no data"
[ "$installed" = "$built" ] || fail "installed data
$installed
not
$built"
[ -z "$(find "$usr/$data_dir" -perm /022)" ] || fail "data others may write: $(find "$usr/$data_dir" -perm /022)"
while IFS= read -r file; do
    cmp -s "$build/data/$file" "$usr/$data_dir/$file" || fail "$file differs from the build's"
done <<<"$built"

# ---- Desktop entry, file types, icons, udev rule
for file in "$dataroot/applications/orvane6.desktop" "$dataroot/mime/packages/orvane6.xml" \
    "$dataroot/icons/hicolor/scalable/apps/orvane6.svg" lib/udev/rules.d/60-orvane6-usb-serial.rules; do
    [ -f "$usr/$file" ] || fail "no $file"
done
# png_size FILE: the width and height of the PNG's header, "WxH".
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}
for size in 16 22 24 32 48 64 128 256; do
    icon="$usr/$dataroot/icons/hicolor/${size}x${size}/apps/orvane6.png"
    if [ ! -f "$icon" ]; then
        fail "no ${size}x${size} icon"
    elif [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' ')" != "89504e470d0a1a0a" ]; then
        fail "the ${size}x${size} icon is no PNG"
    elif [ "$(png_size "$icon")" != "${size}x${size}" ]; then
        fail "the ${size}x${size} icon is $(png_size "$icon")"
    fi
done

# ---- The installed program's first start copies the data into the user's folder
export ORVANE_TEST_PROGRAM="$link" ORVANE_TEST_INSTALLED="$usr/$data_dir" ORVANE_TEST_FILES="$built"
"$run_gui_test" bash -c '
    shared="$XDG_DATA_HOME/Korvalt/Orvane 6"
    "$ORVANE_TEST_PROGRAM" >"$XDG_DATA_HOME/program.log" 2>&1 &
    program=$!
    copied() {
        while IFS= read -r file; do
            cmp -s "$ORVANE_TEST_INSTALLED/$file" "$shared/$file" || return 1
        done <<<"$ORVANE_TEST_FILES"
    }
    # Long enough for a sanitizer build on a loaded machine; the loop ends as soon as it is done.
    for ((tries = 0; tries < 600; tries++)); do
        copied && break
        kill -0 "$program" 2>/dev/null || break
        sleep 0.2
    done
    status=0
    if ! copied; then
        echo "the start did not copy the installed data:" >&2
        (cd "$shared" 2>/dev/null && find . -type f | sort) >&2
        cat "$XDG_DATA_HOME/program.log" >&2
        status=1
    fi
    kill -TERM "$program" 2>/dev/null
    wait "$program" 2>/dev/null
    exit "$status"
' || fail "the installed program's start"

finish install_test
