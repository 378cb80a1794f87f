// The available updates, one row for the program as a whole and one per data file, each with a
// check box; Download writes the checked ones into the updater's list, asks whether to quit, and
// hands over to the updater. Modeless on the GUI thread; what it offers and writes is
// UpdateChoice's.
#pragma once

#include "update/RenewerLaunch.h"
#include "update/UpdateChoice.h"

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <string>

class KI_OrvProg;
class VeskUserPrefs;
class wxButton;
class wxListCtrl;
class wxListEvent;
class wxStaticText;

class DBUpdateDlg : public wxDialog {
public:
    // The main window closes when the user chooses to quit for the update. The launch names the
    // updater and carries the proxy credentials of the check; the facade names the databases
    // (their IDs without one).
    DBUpdateDlg(wxWindow* mainWindow, const UpdateLists& updates, RenewerLaunch launch,
                KI_OrvProg* facade, VeskUserPrefs& prefs);
    // Wipes the password from memory.
    ~DBUpdateDlg() override;

    // The updater next to the running program.
    static std::string DefaultRenewer();
    // For tests, which may run as root: how the dialog decides whether the program's own files
    // may be replaced (CanReplaceFilesIn unless set); an empty function puts that back.
    static void SetProgramFolderCheck(std::function<bool(const std::string&)> check);

    // For tests: the controls and the rows.
    wxListCtrl* List() const { return m_list; }
    wxButton* DownloadButton() const { return m_download; }
    wxButton* DownloadAllButton() const { return m_downloadAll; }
    wxStaticText* Explanation() const { return m_explanation; }
    const UpdateChoice& Choice() const { return *m_choice; }

private:
    void FillList();
    void OnItemSelected(wxListEvent& event);
    void OnItemChecked(wxListEvent& event);
    void FollowChecks();
    void OnDownloadAll();
    void OnDownload();
    // Starts the updater, told to wait for this process when it is closing; false, after telling
    // the user, when it could not start.
    bool HandOver(bool closing);

    wxWindow* m_mainWindow;
    VeskUserPrefs& m_prefs;
    RenewerLaunch m_launch;
    std::unique_ptr<UpdateChoice> m_choice;
    wxStaticText* m_explanation = nullptr;
    wxListCtrl* m_list = nullptr;
    wxButton* m_downloadAll = nullptr;
    wxButton* m_download = nullptr;
};
