// The programmer's window: the three display lines and four key labels as the connected
// system sends them, the identification line, an activity bar, Retry after a fault and Close.
// It polls the link every 250 ms and sends the keys the technician presses.
#pragma once

#include "TPN/TPNLink.h"
#include "common/PluginDialog.h"

#include <array>

class KS_CommsInterfaceABC;
class wxButton;
class wxGauge;
class wxStaticText;
class wxTextCtrl;

class CWinTPNDlg : public PluginDialog {
public:
    // The control ids.
    enum : int {
        kIdentification = 1008,
        kDisplayLine1 = 1009, // 1009 to 1011
        kClose = 1012,
        kRetry = 1013,
        kKey1 = 1018, // 1018 to 1021
        kActivity = 1022,
    };
    // How the dialog ends.
    static constexpr int kClosed = 1;
    static constexpr int kRetried = 4;
    static constexpr int kPollMs = 250;

    CWinTPNDlg(const PluginRow& row, KS_CommsInterfaceABC& transport);

private:
    void Build();
    void Start();
    void OnTick(wxTimerEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnHelp();
    void OnPaint(wxPaintEvent& event);
    void OnClose();
    void SelectKey(int key);
    // The key whose box has the focus, 1 to 4, or 0.
    int FocusedKey() const;
    void ShowScreen();
    void ShowFault();
    void DrawKeysNormal();
    void ClearBoxes();
    void SetDisplayLine(int index, const std::string& line);
    void StepActivity();

    TPNLink m_link;
    std::array<wxTextCtrl*, 3> m_display{};
    std::array<wxTextCtrl*, 4> m_keys{};
    wxStaticText* m_identification = nullptr;
    wxGauge* m_activity = nullptr;
    wxButton* m_retry = nullptr;
    wxTimer* m_timer = nullptr;
    bool m_connected = false;
};

// The procedure: the window as long as it ends with Retry and the system connects again.
struct PluginContext;
void RunTPNEmulation(PluginContext& context);
