// What the service data window does, without the window: reads both service blocks into the
// fields, writes the changed fields back through the module's service write and waits for its
// result, keeps time to the next service following the schedule, clears a group, keeps the link
// alive once a second and offers to log on again when it is lost.
#pragma once

#include "Caretrack/ServiceFields.h"

#include "common/PluginBox.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace caretrack {

// The module's side.
class ServiceLink {
public:
    virtual ~ServiceLink() = default;
    // The whole block, checksum checked, into the buffer of at least length bytes.
    virtual bool ReadBlock(std::uint16_t number, std::uint8_t* buffer, std::uint16_t length) = 0;
    // Opens the module's service write; false when the module is not ready for one.
    virtual bool OpenServiceWrite() = 0;
    virtual bool EnterProgramMode() = 0;
    virtual bool WriteBlock(std::uint16_t number, const std::uint8_t* data,
                            std::uint16_t length) = 0;
    virtual bool LeaveProgramMode() = 0;
    virtual bool CloseServiceWrite() = 0;
    // Asks how the closed service write went: the character answered, -1 for none.
    virtual int PollResult() = 0;
    virtual bool KeepAlive() = 0;
    // Back to the master, log off and on, and the power module again: true when the log-on and
    // the power module both answered.
    virtual bool LogOnAgain() = 0;
};

// The window's side.
class ServiceView {
public:
    virtual ~ServiceView() = default;
    virtual void ShowStatus(const std::string& text) = 0;
    // The text beside fields 6, 7 and 8.
    virtual void ShowUnits(const std::string& text) = 0;
    // The error box of a module whose service data this tool cannot read.
    virtual void ShowVersionError(const std::string& text) = 0;
    virtual AbortRetryIgnore AskLostConnection() = 0;
    virtual bool ConfirmDebugMode() = 0;
    virtual void StartTimer(int id, int periodMs) = 0;
    virtual void StopTimer() = 0;
    // Ends the window with the cancel result.
    virtual void Close() = 0;
};

namespace texts {
inline constexpr const char* kReading = "Reading Data....";
inline constexpr const char* kReadFailed = "An Error occur while reading the data from the module";
inline constexpr const char* kReceived = "Data Successfully Received.";
inline constexpr const char* kIncompatible = "Power module version incompatible with this plug-in.";
inline constexpr const char* kVersionCaption = "PM Service Data Manager";
inline constexpr const char* kWriting = "Writing Data....";
inline constexpr const char* kNotRead = "Nothing written: read the data from the module first.";
inline constexpr const char* kOutOfRange = "Value out of range: ";
inline constexpr const char* kNotReady = "Power Module is not ready. Please try again.";
inline constexpr const char* kWritten = "Data Successfully Written.";
inline constexpr const char* kWriteFailed =
    "An error occur while trying to write the data to the module";
inline constexpr const char* kConnectionLost = "Connection Lost.";
inline constexpr const char* kLostCaption = "QV2 Power Module";
inline constexpr const char* kLostQuestion =
    "Connection Lost.\n[Retry] - login again, [Ignore] - continue";
inline constexpr const char* kReconnecting = "Trying to reconnect...";
inline constexpr const char* kConnected = "Connected";
inline constexpr const char* kDebugCaption = "Switch to debug mode";
inline constexpr const char* kDebugQuestion =
    "Switch battery and chair time units to seconds.\nOnly if you are ABSOLUTELY sure!!!\nTo "
    "return to normal mode you will need to exit Orvane completely.";
} // namespace texts

class ServiceData {
public:
    static constexpr int kFirstTimer = 1;
    static constexpr int kFirstTickMs = 10;
    static constexpr int kKeepAliveTimer = 2;
    static constexpr int kKeepAliveMs = 1000;
    // Failed keep-alives in a row that pass without a question; the next one asks.
    static constexpr int kFailuresPassed = 5;
    // Answers to the result poll that decide nothing ('?', anything else, silence) before the
    // write counts as failed.
    static constexpr int kUndecidedAnswers = 50;
    static constexpr int kWriteTries = 3;

    using Fields = std::array<ItemContainerIf*, kFieldCount>;

    ServiceData(ServiceLink& link, ServiceView& view, const Fields& fields)
        : m_link(link), m_view(view), m_fields(fields) {}

    // The window opened: the first tick reads.
    void Open();
    void Tick(int timerId);
    void ReadData();
    void WriteData();
    // The technician chose a schedule type.
    void ScheduleTypeChanged();
    // The due value or a counter the schedule follows changed.
    void UpdateTimeToService();
    void ClearChairData();
    void ClearBatteryData();
    // The double-click on the status line.
    void EnterDebugMode();

    bool Busy() const { return m_busy; }
    int FailedKeepAlives() const { return m_failedKeepAlives; }
    // The block as held (the buffer's two spare bytes not included); empty before the first read.
    std::vector<std::uint8_t> Block(int index) const;

private:
    void ShowBlock(int index);
    void FollowScheduleType(std::uint32_t type);
    bool ValuesFit();
    void StoreModified(int index);
    bool SendBlocks();
    bool ResultGood();
    void KeepAlive();
    void ClearFields(int first, int last);

    ServiceLink& m_link;
    ServiceView& m_view;
    Fields m_fields;
    std::array<std::vector<std::uint8_t>, kServiceBlocks.size()> m_buffers;
    // Both blocks came whole, of the layout this tool knows, in the last read.
    bool m_readWhole = false;
    bool m_busy = false;
    int m_failedKeepAlives = 0;
};

} // namespace caretrack
