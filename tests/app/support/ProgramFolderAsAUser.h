// The window tests may run as root (CI does), and root is never offered the program's own files.
// While this lives, the update dialog sees the program's folder as an ordinary user does (the
// write probe alone), so that a test of its rows meets the application row.
#pragma once

#include "dialogs/DBUpdateDlg.h"
#include "update/UpdateChoice.h"

class ProgramFolderAsAUser {
public:
    ProgramFolderAsAUser() { DBUpdateDlg::SetProgramFolderCheck(CanCreateAndRenameIn); }
    ~ProgramFolderAsAUser() { DBUpdateDlg::SetProgramFolderCheck({}); }
    ProgramFolderAsAUser(const ProgramFolderAsAUser&) = delete;
    ProgramFolderAsAUser& operator=(const ProgramFolderAsAUser&) = delete;
};
