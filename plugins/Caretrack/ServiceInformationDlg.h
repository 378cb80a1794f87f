// The service data window: the service schedule, the chair and the battery counters of the
// power module, with Read, Write, Exit, a "Clear all" for each counter group and the status
// line. What it does is ServiceData's; the window shows it.
#pragma once

#include "Caretrack/QvServiceLink.h"
#include "Caretrack/ServiceData.h"

#include "common/PluginDialog.h"

#include <memory>
#include <vector>

class wxSizer;
class wxStaticText;
class wxWindow;

namespace caretrack {

class ServiceInformationDlg : public PluginDialog, private ServiceView {
public:
    static constexpr int kReadId = 1018;
    static constexpr int kWriteId = 1006;
    static constexpr int kExitId = 1007;
    static constexpr int kClearChairId = 1030;
    static constexpr int kClearBatteryId = 1023;
    static constexpr int kStatusId = 1025;
    static constexpr int kUnitIds[3] = {1031, 1033, 1032};

    ServiceInformationDlg(const PluginRow& row, KS_QVProtocol& protocol);

private:
    wxSizer* ScheduleGroup();
    wxSizer* CounterGroup(const char* title, int firstField, int lastField, int clearId);
    // The field's control in the box, with its label (and its unit text when given).
    void AddEditRow(wxWindow* box, wxSizer* grid, int field, int unitId);
    wxWindow* AddChoice(wxWindow* box, int field);

    void ShowStatus(const std::string& text) override;
    void ShowUnits(const std::string& text) override;
    void ShowVersionError(const std::string& text) override;
    AbortRetryIgnore AskLostConnection() override;
    bool ConfirmDebugMode() override;
    void StartTimer(int id, int periodMs) override;
    void StopTimer() override;
    void Close() override;

    std::vector<std::unique_ptr<TextControl>> m_textControls;
    std::vector<std::unique_ptr<ChoiceControl>> m_choiceControls;
    std::vector<std::unique_ptr<ItemContainerIf>> m_containers;
    ServiceData::Fields m_fields{};
    QvServiceLink m_link;
    std::unique_ptr<ServiceData> m_data;
    wxStaticText* m_units[3] = {};
    wxWindow* m_status = nullptr;
    wxTimer* m_timers[2] = {};
};

} // namespace caretrack
