// The load compensation window: both motors' voltage, current and impedance with their bars,
// the lowest resistances, the instructions (or the hidden log in their place), Clear and the
// 30-second clearing. What it does is LoadCompensation's; the window shows it.
#pragma once

#include "Ballastor/LoadCompensation.h"
#include "Ballastor/QvMotorLine.h"

#include "common/PluginDialog.h"

class MotorBar;
class wxListBox;
class wxSizer;
class wxStaticText;
class wxWindow;

// LoadView is a private base: only the class itself can hand the window out as a view, as the
// constructor does for m_compensation.
class LoadCompensationDialog : public PluginDialog, private LoadView {
public:
    static constexpr int kMotor1Id = 1001;
    static constexpr int kMotor2Id = 1002;
    // MotorGroup adds motor - 1 to motor 1's voltage, current and impedance ids, so motor 2's must
    // each be the next number.
    static constexpr int kMotor1VoltageId = 1004;
    static constexpr int kMotor2VoltageId = 1005;
    static constexpr int kMotor1CurrentId = 1006;
    static constexpr int kMotor2CurrentId = 1007;
    static constexpr int kMotor1ImpedanceId = 1008;
    static constexpr int kMotor2ImpedanceId = 1009;
    static constexpr int kLogId = 1012;
    static constexpr int kClearId = 1013;
    static constexpr int kMotor1ResistanceId = 1014;
    static constexpr int kInstructionsId = 1015;
    static constexpr int kHeadingId = 1016;
    static constexpr int kMotor2ResistanceId = 1017;
    static constexpr int kMotor1BarsId = 1018; // U, I, Z: 1018 to 1020
    static constexpr int kMotor2BarsId = 1021; // U, I, Z: 1021 to 1023
    static constexpr int kClearEvery30Id = 1024;
    static constexpr int kInstructionTextsId = 1028; // 1028 to 1030
    static constexpr int kCloseId = 8;
    static constexpr int kPollTimerId = 1;
    static constexpr int kClearTimerId = 2;

    LoadCompensationDialog(const PluginRow& row, KS_QVProtocol& protocol);

private:
    // One motor's controls, owned by their parent windows; the pointers are null until MotorGroup
    // and ResistanceGroup have run.
    struct MotorControls {
        wxStaticText* voltage = nullptr;
        wxStaticText* current = nullptr;
        // A plain wxWindow, because the generic label created for it is not a wxStaticText.
        wxWindow* impedance = nullptr;
        wxStaticText* resistance = nullptr;
        MotorBar* bars[3] = {};
    };

    wxSizer* MotorGroup(int motor, MotorControls& controls);
    wxSizer* ResistanceGroup();
    wxSizer* InstructionsAndLog();
    void ShowGauge(const MotorGauge& gauge, MotorControls& controls);

    void AddLogLine(const std::string& line) override;
    void DropOldestLogLine() override;
    void ClearLog() override;
    void ShowLog(bool shown) override;
    void ShowGauges() override;
    void StartPollTimer(int periodMs) override;
    void StopPollTimer() override;
    void StartClearTimer(int periodMs) override;
    void StopClearTimer() override;
    LostConnection AskLostConnection() override;
    void Close() override;

    // Must stay declared before m_compensation, which keeps a reference to it: members are built
    // in this order and destroyed in reverse.
    QvMotorLine m_line;
    LoadCompensation m_compensation;
    MotorControls m_motors[2];
    wxListBox* m_log = nullptr;
    // Kept for ShowLog to hide and show; the sizer it was added to owns it.
    wxSizer* m_instructions = nullptr;
    // Both timers are set in the constructor before Open, and the timer methods use them without a
    // null test.
    wxTimer* m_pollTimer = nullptr;
    wxTimer* m_clearTimer = nullptr;
};
