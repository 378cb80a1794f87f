#!/usr/bin/env bash
# Asks the compiler, with the include folders each target of the build compiles with, whether
# an include of a file the target may not name, in quotes and in angle brackets, is found: it
# must not be, so such an include fails to compile as scripts/check-layers refuses it. A file the
# target may name is found, which shows the folders were read.
# Usage: include-folders_test.sh COMPILER FOLDERS_DIR   FOLDERS_DIR holds <target>.txt, the
# target's include folders one a line.
set -uo pipefail
compiler="$1"
folders_dir="$2"
tool="$compiler"

source "$(dirname "${BASH_SOURCE[0]}")/../tools/tool_test_lib.sh"

# Each case: the target, the include, and whether it is found.
cases=(
    "OrvaneUi|\"commands/CommandTable.h\"|absent"
    "OrvaneUi|\"ui/CommandIds.h\"|found"
    "OrvaneCommands|\"frame/GUIManager.h\"|absent"
    "OrvaneCommands|<frame/GUIManager.h>|absent"
    "OrvaneCommands|<views/Table.h>|absent"
    "OrvaneCommands|<ui/CommandIds.h>|found"
    "OrvaneProgramView|<dialogs/ProgressDialog.h>|absent"
    "OrvaneProgramView|\"commands/FrameView.h\"|found"
    "OrvaneReport|\"dialogs/ProgressDialog.h\"|absent"
    "OrvaneDialogs|<pluginhost/PlugInHandler.h>|absent"
    "OrvaneDialogs|\"views/Table.h\"|found"
    "OrvanePlugInHost|\"frame/GUIManager.h\"|absent"
    "OrvanePlugInHost|\"dialogs/ProgressDialog.h\"|found"
    "OrvaneFrame|<frame/GUIManager.h>|found"
    "OrvaneFrame|\"TPN/TPNLink.h\"|absent"
    "OrvaneUi|<common/NativeWindows.h>|found"
    "OrvaneBase|<frame/GUIManager.h>|absent"
    "OrvaneBase|\"ui/CommandIds.h\"|absent"
    "OrvanePlugInLoad|\"TPN/TPNLink.h\"|absent"
    "OrvanePlugInLoad|<common/plugin_api.h>|found"
    # The libraries of libs/, each over those below it.
    "OrvaneVersion|\"update/UpdateCheck.h\"|absent"
    "OrvaneVersion|<instance/StartArguments.h>|absent"
    "OrvaneVersion|\"version/VersionText.h\"|found"
    "OrvaneInstance|\"base/UserPrefs.h\"|absent"
    "OrvaneInstance|<instance/CSingleInstance.h>|found"
    "OrvaneBase|\"update/UpdateCheck.h\"|absent"
    "OrvaneBase|<version/VersionText.h>|found"
    "OrvaneUpdate|\"pluginload/PlugInLibrary.h\"|absent"
    "OrvaneUpdate|<icon/ProgramIcon.h>|absent"
    "OrvaneUpdate|\"base/UserPrefs.h\"|found"
    "OrvanePlugInLoad|\"icon/ProgramIcon.h\"|absent"
    "OrvanePlugInLoad|<update/UpdateCheck.h>|found"
    "OrvaneIcon|\"frame/GUIManager.h\"|absent"
    "OrvaneIcon|<pluginload/PlugInLibrary.h>|found"
    "RenewerCore|\"frame/GUIManager.h\"|absent"
    "RenewerCore|<app/frame/GUIManager.h>|absent"
    "RenewerCore|\"tools/kvt-plugin/KvtPlugin.h\"|absent"
    "RenewerCore|\"updater/Renewer.h\"|found"
    "Ballastor|<KvtPlugin.h>|absent"
    "Ballastor|\"TPN/TPNLink.h\"|absent"
    "Ballastor|<ui/CommandIds.h>|absent"
    "Ballastor|\"Ballastor/MotorBar.h\"|found"
    "Ballastor|<common/PluginBox.h>|found"
    "kvt_sim|<TPN/TPNLink.h>|absent"
    "kvt_sim|\"common/RemoteModels.h\"|found"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r target include wanted <<<"$entry"
    list="$folders_dir/$target.txt"
    if [ ! -f "$list" ]; then
        fail "$target: no list of include folders ($list)"
        continue
    fi
    flags=()
    while IFS= read -r folder; do
        [ -n "$folder" ] && flags+=("-I$folder")
    done <"$list"
    # Nothing lies beside the probe: only the include folders can find the file.
    printf '#if !__has_include(%s)\n#error absent\n#endif\n' "$include" >"$work/probe.cpp"
    if "$compiler" -std=c++20 -E -o /dev/null "${flags[@]}" "$work/probe.cpp" 2>/dev/null; then
        found=found
    else
        found=absent
    fi
    [ "$found" = "$wanted" ] || fail "$target: $include is $found, not $wanted"
done

finish include-folders
