// The gyro tuning window: the instruction in large letters, Start, Stop and Exit. What it does
// is GyroTuning's; the window shows it and turns its events into GyroTuning's calls.
#pragma once

#include "Spinwell/GyroLine.h"
#include "Spinwell/GyroTuning.h"

#include "common/PluginDialog.h"

class wxButton;
class wxTextCtrl;

class GyroDlg : public PluginDialog, private GyroView {
public:
    static constexpr int kStopId = 1002;
    static constexpr int kStartId = 1003;
    static constexpr int kBoxId = 1004;
    static constexpr int kExitId = 8;

    GyroDlg(const PluginRow& row, KS_ScriptedProtocolABC& protocol,
            KS_CommsInterfaceABC& transport);

    // The module's answer to the gyro command, or -1.
    int SendGyroCommand(int command) { return m_line.SendGyroCommand(command); }

private:
    void ShowText(const std::string& text) override;
    void EnableStart(bool enable) override;
    void EnableStop(bool enable) override;
    void StartTimer(int id, int periodMs) override;
    void StopTimer() override;
    void End(bool ok) override;

    GyroLine m_line;
    GyroTuning m_tuning;
    wxTextCtrl* m_box = nullptr;
    wxButton* m_start = nullptr;
    wxButton* m_stop = nullptr;
    wxTimer* m_keepAliveTimer = nullptr;
    wxTimer* m_statusTimer = nullptr;
};
