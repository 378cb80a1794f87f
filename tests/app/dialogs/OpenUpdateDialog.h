// The update dialog the update check opened, for tests that run the check.
#pragma once

#include "dialogs/DBUpdateDlg.h"

#include <wx/toplevel.h>

// The open update dialog; null when none is open.
inline DBUpdateDlg* OpenUpdateDialog() {
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* dialog = dynamic_cast<DBUpdateDlg*>(window)) {
            return dialog;
        }
    }
    return nullptr;
}
