#!/usr/bin/env bash
# Runs scripts/check-layers over small trees: a clean one that every layer, every deliverable
# over the core and every top-level folder keeps in order, and the same tree with one offending
# include added at a time; then over a small Ninja build of such a tree, whose recorded
# dependencies name what the compiler followed however the include was spelt.
# Usage: check-layers_test.sh CHECK_LAYERS COMPILER NINJA
set -uo pipefail
tool="$1"
compiler="$2"
ninja="$3"

source "$(dirname "${BASH_SOURCE[0]}")/../tools/tool_test_lib.sh"

# put TREE FILE LINE...: writes the lines into the file of the tree.
put() {
    local tree="$1" file="$2"
    shift 2
    mkdir -p "$(dirname "$tree/$file")"
    printf '%s\n' "$@" >"$tree/$file"
}

clean="$work/clean"
core="Lib/KVT_Core"
put "$clean" "$core/KVT_Export.h" "#pragma once"
put "$clean" "$core/platform/MessageTarget.cpp" '#include "platform/MessageTarget.h"' \
    '#include "KVT_Export.h"'
put "$clean" "$core/services/KS_Log.cpp" '#include "services/KS_Log.h"' \
    '#include "platform/StandardFolders.h"' '#include "KS_Local.h"'
put "$clean" "$core/comms/thread/KS_CommsThread.cpp" '#include "comms/transport/KS_Port.h"' \
    '#include "services/KS_Log.h"' '#include "platform/TickClock.h"'
put "$clean" "$core/model/blocks/KM_Block.cpp" '#include "comms/protocol/KS_Checksum.h"' \
    '#include "../items/KM_Module.h"' '#include <services/KS_Log.h>'
put "$clean" "$core/program/KP_Program.cpp" '#include "model/items/KM_Module.h"' \
    '#include "comms/thread/KS_CommsThread.h"' '#include "../services/KS_Log.h"'
put "$clean" "$core/facade/KI_OrvProg.h" '#include "program/KP_Program.h"' '#include <map>'
put "$clean" "$core/facade/operations/KI_Read.h" '#include "facade/KI_OrvProg.h"'
put "$clean" "app/frame/Frame.cpp" '#include "facade/KI_OrvProg.h"' \
    '#include "facade/operations/KI_Read.h"' '#include "model/items/KM_DisplayGroup.h"' \
    '#include "model/params/KM_ValueDisplay.h"' '#include "platform/MessageRegistry.h"' \
    '#include "services/StringCache.h"' '#include "services/files/KS_TempFile.h"' \
    '#include <wx/frame.h>' '#include "Frame.h"'
put "$clean" "plugins/common/Contract.cpp" '#include "facade/KI_OrvProg.h"'
# Plug-ins build their own link from the transport and protocol classes.
put "$clean" "plugins/common/Link.cpp" '#include "comms/protocol/KS_QVProtocol.h"' \
    '#include "comms/transport/KS_SerialInterface.h"'
put "$clean" "updater/Renewer.cpp" '#include "services/files/KS_FileCipher.h"'
# Tools and tests may use any layer.
put "$clean" "tools/kvt-prog/main.cpp" '#include "program/KP_Program.h"' '#include "shared/Startup.h"'
put "$clean" "tests/core/Any_test.cpp" '#include "comms/thread/KS_CommsThread.h"' \
    '#include "frame/Frame.h"' '#include "TPN/Tpn.h"'
# The top-level folders over the core, each with what it may include of the others.
put "$clean" "$core/model/items/KM_Module.h" "#pragma once"
put "$clean" "libs/base/UserPrefs.h" '#include "services/StringCache.h"' '#include "version/VersionText.h"'
put "$clean" "libs/update/UpdateCheck.cpp" '#include "base/UserPrefs.h"' '#include <version/VersionText.h>' \
    '#include "UpdateCheck.h"'
put "$clean" "libs/update/UpdateCheck.h" "#pragma once"
put "$clean" "libs/version/VersionText.h" "#pragma once"
put "$clean" "libs/instance/StartArguments.h" '#include "version/VersionText.h"'
put "$clean" "libs/icon/ProgramIcon.h" '#include "pluginload/PlugInLibrary.h"' '#include <wx/icon.h>'
put "$clean" "resource/KR_Texts.cpp" '#include "services/KVR_Interface.h"' '#include "KR_Texts.h"'
put "$clean" "app/frame/Frame.h" '#include "base/UserPrefs.h"' '#include "common/plugin_api.h"'
put "$clean" "app/pluginhost/PlugInHandler.h" '#include "pluginload/PlugInLibrary.h"'
put "$clean" "libs/pluginload/PlugInLibrary.h" '#include "common/plugin_api.h"'
put "$clean" "updater/Renewer.h" '#include "update/UpdateCheck.h"'
put "$clean" "plugins/common/plugin_api.h" "#pragma once"
put "$clean" "plugins/common/GaugeReport.h" "#pragma once"
put "$clean" "plugins/TPN/Tpn.h" '#include "common/GaugeReport.h"' '#include "TpnKeys.h"'
put "$clean" "plugins/TPN/TpnKeys.h" "#pragma once"
# app/'s floors, each over those below it.
# What is no include: a comment, a string, a directive put out of the way.
put "$clean" "app/ui/Texts.h" '#include "base/UserPrefs.h"' '// #include "frame/Frame.h"' \
    '/* #include "frame/Frame.h"' '#include "frame/Frame.h" */' \
    'const char* pattern = "/*"; // "*/ #include' '#define FRAME_TEXT "frame/Frame.h"'
put "$clean" "app/commands/Command.h" '#include "ui/Texts.h"'
put "$clean" "app/views/Table.h" '#include "commands/Command.h"' '#include "ui/Texts.h"'
put "$clean" "app/dialogs/Dialog.h" '#include "views/Table.h"' '#include "Dialog.h"'
put "$clean" "app/pluginhost/Host.cpp" '#include "pluginhost/PlugInHandler.h"' \
    '#include "dialogs/Dialog.h"'
put "$clean" "app/frame/Window.cpp" '#include "frame/Frame.h"' '#include "pluginhost/PlugInHandler.h"' \
    '#include <dialogs/Dialog.h>' '#include <ui/Texts.h>'
# A ".." that stays in the file's own folder: its floor, its plug-in, else its top-level folder.
put "$clean" "app/frame/parts/Part.cpp" '#include "../Frame.h"' '#include "../../frame/Frame.h"'
put "$clean" "plugins/TPN/parts/Part.cpp" '#include "../TpnKeys.h"' '#include <common/plugin_api.h>'
put "$clean" "tools/kvt-sim/Part.cpp" '#include "../shared/Startup.h"'
put "$clean" "tools/shared/Startup.h" '#include "base/UserPrefs.h"'
put "$clean" "tools/kvt-sim/Remote.cpp" '#include "common/GaugeReport.h"' '#include "shared/Startup.h"'
put "$clean" "tools/kvt-plugin/Host.cpp" '#include "pluginload/PlugInLibrary.h"' '#include "KvtPlugin.h"'
put "$clean" "tools/kvt-plugin/KvtPlugin.h" "#pragma once"
put "$clean" "tests/app/support/Pixels.h" "#pragma once"

run 0 "$clean"

# Each case: the file, the include it gains, and what the report says about it.
cases=(
    "$core/platform/Bad.cpp|#include \"services/KS_Log.h\"|platform includes services"
    "$core/services/Bad.cpp|#include \"comms/transport/KS_Port.h\"|services includes comms"
    "$core/comms/protocol/Bad.cpp|#include \"model/blocks/KM_Block.h\"|comms includes model"
    "$core/model/params/Bad.cpp|#include \"program/KP_Program.h\"|model includes program"
    "$core/program/methods/Bad.cpp|#include \"facade/KI_OrvProg.h\"|program includes facade"
    "$core/services/Bad.h|#include \"../model/params/StringCache.h\"|services includes model"
    "$core/model/Bad.h|#include <program/KP_Program.h>|model includes program"
    "$core/comms/Bad.h|  #  include \"facade/KI_OrvProg.h\"|comms includes facade"
    "app/frame/Bad.cpp|#include \"program/KP_Program.h\"|app/ may not include program/KP_Program.h"
    "app/views/Bad.cpp|#include \"model/items/KM_Module.h\"|app/ may not include model/items/KM_Module.h"
    "app/frame/Bad.cpp|#include \"../../Lib/KVT_Core/comms/thread/KS_CommsThread.h\"|app/ may not include comms/thread/KS_CommsThread.h"
    "plugins/TPN/Bad.cpp|#include \"comms/thread/KS_CommsThread.h\"|plugins/ may not include comms/thread/KS_CommsThread.h"
    "app/frame/Bad.cpp|#include \"comms/protocol/KS_QVProtocol.h\"|app/ may not include comms/protocol/KS_QVProtocol.h"
    "updater/Bad.cpp|#include \"services/KS_Log.h\"|updater/ may not include services/KS_Log.h"
    "libs/base/Bad.cpp|#include \"model/items/KM_Module.h\"|libs/ may not include model/items/KM_Module.h"
    "libs/base/Bad.cpp|#include \"frame/Frame.h\"|libs/ may not include app/frame/Frame.h"
    "libs/base/Bad.cpp|#include \"TPN/Tpn.h\"|libs/ may not include plugins/TPN/Tpn.h"
    "updater/Bad.cpp|#include \"frame/Frame.h\"|updater/ may not include app/frame/Frame.h"
    "updater/Bad.cpp|#include \"../app/frame/Frame.h\"|updater/ may not include app/frame/Frame.h"
    "resource/Bad.cpp|#include \"base/UserPrefs.h\"|resource/ may not include libs/base/UserPrefs.h"
    "app/frame/Bad.cpp|#include \"shared/Startup.h\"|app/ may not include tools/shared/Startup.h"
    "app/frame/Bad.cpp|#include \"TPN/Tpn.h\"|app/ may not include plugins/TPN/Tpn.h"
    "plugins/TPN/Bad.cpp|#include \"shared/Startup.h\"|plugins/ may not include tools/shared/Startup.h"
    "plugins/TPN/Bad.cpp|#include \"base/UserPrefs.h\"|plugins/ may not include libs/base/UserPrefs.h"
    "plugins/Leverfix/Bad.cpp|#include \"TPN/TpnKeys.h\"|plugins/ may not include plugins/TPN/TpnKeys.h"
    "tools/kvt-icon/Bad.cpp|#include \"frame/Frame.h\"|tools/ may not include app/frame/Frame.h"
    "tools/kvt-sim/Bad.cpp|#include \"TPN/Tpn.h\"|tools/ may not include plugins/TPN/Tpn.h"
    "tools/kvt-plugin/Bad.cpp|#include \"support/Pixels.h\"|tools/ may not include tests/app/support/Pixels.h"
    "tools/kvt-prog/Bad.cpp|#include \"pluginhost/PlugInHandler.h\"|tools/ may not include app/pluginhost/PlugInHandler.h"
    "tools/kvt-plugin/Bad.cpp|#include \"pluginhost/PlugInHandler.h\"|tools/ may not include app/pluginhost/PlugInHandler.h"
    "app/ui/Bad.cpp|#include \"commands/Command.h\"|app/ui/ may not include app/commands/Command.h, a floor above it"
    "app/commands/Bad.cpp|#include \"views/Table.h\"|app/commands/ may not include app/views/Table.h, a floor above it"
    "app/views/Bad.cpp|#include \"dialogs/Dialog.h\"|app/views/ may not include app/dialogs/Dialog.h, a floor above it"
    "app/dialogs/Bad.cpp|#include \"pluginhost/PlugInHandler.h\"|app/dialogs/ may not include app/pluginhost/PlugInHandler.h, a floor above it"
    "app/pluginhost/Bad.cpp|#include \"frame/Frame.h\"|app/pluginhost/ may not include app/frame/Frame.h, a floor above it"
    "app/ui/Bad.h|#include \"../frame/Frame.h\"|app/ui/ may not include app/frame/Frame.h, a floor above it"
    # The same in angle brackets, which the compiler looks for under the include folders alone.
    "app/commands/Bad.cpp|#include <frame/Frame.h>|app/commands/ may not include app/frame/Frame.h, a floor above it"
    "app/views/Bad.cpp|#include <dialogs/Dialog.h>|app/views/ may not include app/dialogs/Dialog.h, a floor above it"
    "app/ui/Bad.h|  #  include <commands/Command.h>|app/ui/ may not include app/commands/Command.h, a floor above it"
    "plugins/TPN/Bad.cpp|#include <KvtPlugin.h>|plugins/ may not include tools/kvt-plugin/KvtPlugin.h"
    "plugins/Leverfix/Bad.cpp|#include <TPN/TpnKeys.h>|plugins/ may not include plugins/TPN/TpnKeys.h"
    "libs/base/Bad.cpp|#include <frame/Frame.h>|libs/ may not include app/frame/Frame.h"
    "updater/Bad.cpp|#include <app/frame/Frame.h>|updater/ may not include app/frame/Frame.h"
    "tools/kvt-sim/Bad.cpp|#include <TPN/Tpn.h>|tools/ may not include plugins/TPN/Tpn.h"
    # A ".." out of the file's own folder, to a file the file might otherwise include: no
    # include folder can stop it.
    "app/frame/Bad.cpp|#include \"../dialogs/Dialog.h\"|app/frame/ may not climb out of its folder to app/dialogs/Dialog.h"
    "app/commands/Bad.cpp|#include <../app/ui/Texts.h>|app/commands/ may not climb out of its folder to app/ui/Texts.h"
    "plugins/TPN/Bad.cpp|#include \"../common/GaugeReport.h\"|plugins/TPN/ may not climb out of its folder to plugins/common/GaugeReport.h"
    "tools/kvt-sim/Bad.cpp|#include \"../../libs/base/UserPrefs.h\"|tools/ may not climb out of its folder to libs/base/UserPrefs.h"
    # The libraries of libs/, each over those below it.
    "libs/version/Bad.cpp|#include \"update/UpdateCheck.h\"|libs/version/ may not include libs/update/UpdateCheck.h, a library above it"
    "libs/instance/Bad.h|#include <base/UserPrefs.h>|libs/instance/ may not include libs/base/UserPrefs.h, a library above it"
    "libs/base/Bad.cpp|#include \"update/UpdateCheck.h\"|libs/base/ may not include libs/update/UpdateCheck.h, a library above it"
    "libs/update/Bad.cpp|#include \"pluginload/PlugInLibrary.h\"|libs/update/ may not include libs/pluginload/PlugInLibrary.h, a library above it"
    "libs/pluginload/Bad.cpp|#include <icon/ProgramIcon.h>|libs/pluginload/ may not include libs/icon/ProgramIcon.h, a library above it"
    "libs/update/Bad.cpp|#include \"../version/VersionText.h\"|libs/update/ may not climb out of its folder to libs/version/VersionText.h"
    # Spellings the compiler reads as an include ("\n" parts lines): a comment inside, a line
    # continued, the digraph, a macro; an include through a macro the file does not define.
    "app/commands/Bad.cpp|#include /* c */ \"../frame/Frame.h\"|app/commands/ may not include app/frame/Frame.h, a floor above it"
    "app/commands/Bad.cpp|#include \\\\n\"../frame/Frame.h\"|app/commands/ may not include app/frame/Frame.h, a floor above it"
    "app/commands/Bad.cpp|%:include \"../frame/Frame.h\"|app/commands/ may not include app/frame/Frame.h, a floor above it"
    "app/commands/Bad.cpp|#define H \"../frame/Frame.h\"\n#include H|app/commands/ may not include app/frame/Frame.h, a floor above it|3"
    "app/commands/Bad.cpp|  %: include /* a\n b */ <frame/Frame.h>|app/commands/ may not include app/frame/Frame.h, a floor above it"
    "$core/comms/Bad.h|#include FACADE_HEADER|an include through a macro this check cannot follow"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r file include said line <<<"$entry"
    tree="$work/case"
    rm -rf "$tree"
    cp -r "$clean" "$tree"
    put "$tree" "$file" '#include "KVT_Export.h"' "${include//\\n/$'\n'}"
    run 1 "$tree"
    if ! grep -qF "$file:${line:-2}:" "$work/err" || ! grep -qF "($said" "$work/err"; then
        fail "$file with $include: not reported as \"$said\": $(cat "$work/err")"
    fi
    if [ "$(grep -c '^[^c].*:[0-9]*:' "$work/err")" -ne 1 ]; then
        fail "$file with $include: not exactly the one offending line: $(cat "$work/err")"
    fi
done

# ---- What a build followed ----------------------------------------------------------------------
# A tree that compiles: app/'s floors, libs/' libraries and the core's layers, each file including
# only what lies at or below its own place.
built="$work/built"
put "$built" "$core/services/StringCache.h" "#pragma once"
put "$built" "$core/comms/KS_Port.h" '#include "services/StringCache.h"'
put "$built" "$core/comms/KS_Port.cpp" '#include "comms/KS_Port.h"'
put "$built" "libs/version/VersionText.h" "#pragma once"
put "$built" "libs/update/UpdateCheck.h" '#include "version/VersionText.h"' '#include "services/StringCache.h"'
put "$built" "libs/update/UpdateCheck.cpp" '#include "UpdateCheck.h"'
put "$built" "app/ui/Texts.h" '#include "update/UpdateCheck.h"'
put "$built" "app/frame/Frame.h" '#include "ui/Texts.h"'
put "$built" "app/frame/Frame.cpp" '#include "frame/Frame.h"'
put "$built" "app/commands/Command.cpp" '#include <ui/Texts.h>'
put "$built" "tests/Any_test.cpp" '#include "frame/Frame.h"' '#include "comms/KS_Port.h"'

# build_tree TREE: compiles (preprocesses) every source of the tree with Ninja, recording each
# one's dependencies as the build does; the build folder is TREE/build.
build_tree() {
    local tree="$1" source
    mkdir -p "$tree/build"
    {
        echo "rule cxx"
        echo "  command = $compiler -std=c++20 -E -MD -MF \$out.d -I$tree/$core -I$tree/libs" \
            "-I$tree/app -o \$out \$in"
        echo "  depfile = \$out.d"
        echo "  deps = gcc"
        (cd "$tree" && find . -name build -prune -o -name '*.cpp' -print) | while read -r source; do
            echo "build ${source#./}.i: cxx $tree/${source#./}"
        done
    } >"$tree/build/build.ninja"
    "$ninja" -C "$tree/build" >"$work/ninja.log" 2>&1 || fail "the build of $tree: $(cat "$work/ninja.log")"
}

tree="$work/case"
rm -rf "$tree"
cp -r "$built" "$tree"
build_tree "$tree"
run 0 --build "$tree/build" "$tree"

# Each case: the file, its lines ("\n" parts them), and what the build followed out of order.
followed_cases=(
    "app/commands/Bad.cpp|#include /* c */ \"../frame/Frame.h\"|app/commands/ may not include app/frame/Frame.h, a floor above it"
    "app/commands/Bad.cpp|#include \\\\n\"../frame/Frame.h\"|app/commands/ may not include app/frame/Frame.h, a floor above it"
    "app/commands/Bad.cpp|%:include \"../frame/Frame.h\"|app/commands/ may not include app/frame/Frame.h, a floor above it"
    # Through a macro of another header, which the quick read cannot follow.
    "app/commands/Bad.cpp|#include \"Where.h\"\n#include WHERE|app/commands/ may not include app/frame/Frame.h, a floor above it"
    # Through a header of the file's own floor that reaches up.
    "app/ui/Bad.cpp|#include \"ui/Up.h\"|app/ui/ may not include app/frame/Frame.h, a floor above it"
    "libs/version/Bad.cpp|#include \"../update/UpdateCheck.h\"|libs/version/ may not include libs/update/UpdateCheck.h, a library above it"
    "$core/services/Bad.cpp|#include \"../comms/KS_Port.h\"|services includes comms, a layer above it"
)
for entry in "${followed_cases[@]}"; do
    IFS='|' read -r file lines said <<<"$entry"
    tree="$work/case"
    rm -rf "$tree"
    cp -r "$built" "$tree"
    put "$tree" "app/commands/Where.h" '#define WHERE "../frame/Frame.h"'
    put "$tree" "app/ui/Up.h" '#include "../frame/Frame.h"'
    put "$tree" "$file" "${lines//\\n/$'\n'}"
    build_tree "$tree"
    run 1 --build "$tree/build" "$tree"
    if ! grep -F "$file: the build followed" "$work/err" | grep -qF "($said)"; then
        fail "$file with $lines, built: not reported as \"$said\": $(cat "$work/err")"
    fi
done

finish check-layers
