#!/usr/bin/env bash
# Builds the Debian package with cpack and lists it with dpkg-deb: the program, the updater, both
# libraries, the data, the menu entry, the icons and the udev rule; no binary's run path has an
# empty or relative element; its dependencies come from dpkg-shlibdeps. lintian judges the package when it is installed.
# Usage: deb-package_test.sh BUILD_DIR BINDIR PROGRAM_DIR DATA_DIR DATAROOT_DIR CORE_FILE_NAME
set -uo pipefail
tool=cpack
source "$(dirname "${BASH_SOURCE[0]}")/../tools/tool_test_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/run_paths_lib.sh"
build="$1" bindir="$2" program_dir="$3" data_dir="$4" dataroot="$5" core_file="$6"

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack failed"
    finish deb-package_test
fi
package="$(find "$work/package" -maxdepth 1 -name 'orvane6_*.deb')"
[ -n "$package" ] || { fail "no orvane6_*.deb: $(ls "$work/package")"; finish deb-package_test; }

# The package's paths, "./usr/..." as dpkg-deb lists them, without their folders' slashes.
dpkg-deb -c "$package" >"$work/listing"
awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); sub(/ -> .*/, ""); print }' "$work/listing" |
    sed 's|/$||' >"$work/contents"
for path in "$bindir/Orvane6" "$program_dir/Orvane6" "$program_dir/Renewer" \
    "$program_dir/$core_file" "$program_dir/libKVT_Resource.so" \
    "$data_dir/MDB/MDF0800.XMKV" "$data_dir/MDB/Core_EN.orkv" "$data_dir/MDB/Core_DE.orkv" \
    "$data_dir/System Builder/QV Full System.otm" "$data_dir/Plug Ins" \
    "$dataroot/applications/orvane6.desktop" "$dataroot/mime/packages/orvane6.xml" \
    "$dataroot/icons/hicolor/scalable/apps/orvane6.svg" \
    "$dataroot/icons/hicolor/16x16/apps/orvane6.png" "$dataroot/icons/hicolor/256x256/apps/orvane6.png" \
    lib/udev/rules.d/60-orvane6-usb-serial.rules; do
    grep -qxF "./usr/$path" "$work/contents" || fail "the package lacks /usr/$path"
done
# Every plug-in of the build goes along.
while IFS= read -r plugin; do
    grep -qxF "./usr/$data_dir/Plug Ins/$plugin" "$work/contents" || fail "the package lacks the plug-in $plugin"
done < <(cd "$build/data/Plug Ins" && find . -type f | sed 's|^\./||')
grep -q "^l.* \./usr/$bindir/Orvane6 -> " "$work/listing" || fail "/usr/$bindir/Orvane6 is no link"

# No binary of the package searches the folder it is started from for its libraries.
dpkg-deb -x "$package" "$work/unpacked"
check_run_paths "$work/unpacked" "binaries of the package"

# dpkg-shlibdeps found the system libraries the binaries link, and nothing of the package's own.
depends="$(dpkg-deb -f "$package" Depends)"
for library in libc6 libstdc++6 'libwxgtk3\.2' libssl3 libcurl4 libexpat1 libtinyxml2; do
    grep -q "\(^\|, \)$library[ ,(]\?" <<<"$depends, " || fail "Depends lacks $library: $depends"
done
! grep -q -i 'kvt\|orvane' <<<"$depends" || fail "Depends names the package's own libraries: $depends"

if command -v lintian >/dev/null; then
    # The project ships no licence text or change log yet; the plug-ins are data the program
    # copies into each user's folder, so they lie in share/ though they are binaries.
    if ! lintian --tag-display-limit 0 --fail-on error \
        --suppress-tags no-copyright-file,no-changelog,arch-dependent-file-in-usr-share \
        "$package" >"$work/lintian" 2>&1; then
        fail "lintian: $(cat "$work/lintian")"
    fi
else
    echo "lintian is not installed: the package is not judged by it"
fi

finish deb-package_test
