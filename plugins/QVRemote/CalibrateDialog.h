// The remote configuration window: the instruction, the list of remote models, the progress bar
// and status line, Configure and Close. What Configure does is RemoteConfiguration's; the
// window shows its progress and status.
#pragma once

#include "QVRemote/RemoteConfiguration.h"

#include "common/PluginDialog.h"

class KS_CommsInterfaceABC;
class KS_QVProtocol;
class wxButton;
class wxGauge;
class wxListBox;
class wxStaticText;

class CalibrateDialog : public PluginDialog, private qv_remote::ConfigureView {
public:
    enum : int {
        kModelListId = 1000,
        kInstructionId = 1001,
        kInstructionBoxId = 1002,
        kConfigureId = 1003,
        kStatusId = 1004,
        kModelBoxId = 1005,
        kProgressId = 1007,
        kCloseId = 2,
    };

    CalibrateDialog(const PluginRow& row, KS_CommsInterfaceABC& transport, KS_QVProtocol& protocol);

private:
    void Build();
    void OnConfigure();

    void SetProgressRange(int range) override;
    void SetProgress(int position) override;
    void StepProgress() override;
    void ShowStatus(const char* text) override;
    void EnableButtons(bool enable) override;

    qv_remote::RemoteConfiguration m_configuration;
    wxListBox* m_models = nullptr;
    wxGauge* m_progress = nullptr;
    wxStaticText* m_status = nullptr;
    wxButton* m_configure = nullptr;
    wxButton* m_close = nullptr;
};

struct PluginContext;
// The procedure: the line set up for the display, then the window.
void RunCalibrateDialog(PluginContext& context);
