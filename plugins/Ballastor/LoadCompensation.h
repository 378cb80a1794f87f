// What the load compensation window does, without the window: each tick asks one motor (2, 1,
// 2, ...) for its voltage and current, logs the exchange, updates that motor's gauge, and after
// five failed readings in a row asks whether to give up, log on again or go on; Clear, the
// 30-second clearing and the hidden log's reveal.
#pragma once

#include "Ballastor/MotorGauge.h"

#include <cstdint>
#include <string>

// A motor's reply: two hexadecimal numbers separated by blanks, each a signed 16-bit value.
struct MotorReply {
    int numbers = 0; // how many were read: 0, 1 or 2
    std::int16_t voltage = 0;
    std::int16_t current = 0;
};
MotorReply ParseMotorReply(const std::string& text);

// "%.3f" in every locale.
std::string ThreeDecimals(float value);

// The module's side.
class MotorLine {
public:
    virtual ~MotorLine() = default;
    // The motor's reply as read (empty when nothing came).
    virtual std::string ReadMotor(int motor) = 0;
    // Back to the master, log off and on, and the power module again.
    virtual void LogOnAgain() = 0;
};

enum class LostConnection { kAbort, kRetry, kIgnore };

// The window's side.
class LoadView {
public:
    virtual ~LoadView() = default;
    // Appends the line to the log and selects it.
    virtual void AddLogLine(const std::string& line) = 0;
    virtual void DropOldestLogLine() = 0;
    virtual void ClearLog() = 0;
    virtual void ShowLog(bool shown) = 0;
    // Shows both gauges as they are now.
    virtual void ShowGauges() = 0;
    virtual void StartPollTimer(int periodMs) = 0;
    virtual void StopPollTimer() = 0;
    virtual void StartClearTimer(int periodMs) = 0;
    virtual void StopClearTimer() = 0;
    virtual LostConnection AskLostConnection() = 0;
    // Ends the window with the cancel result.
    virtual void Close() = 0;
};

class LoadCompensation {
public:
    static constexpr int kPollMs = 100;
    static constexpr int kClearMs = 30000;
    // The log keeps its newest lines only: forty a second would slow the list down within the
    // hour.
    static constexpr int kLogLines = 2000;
    // Failed readings in a row that pass without a question; the next one asks.
    static constexpr int kFailuresPassed = 4;
    static constexpr const char* kLostText =
        "Connection Lost.\n[Retry] - login again, [Ignore] - continue";

    LoadCompensation(MotorLine& line, LoadView& view) : m_line(line), m_view(view) {}

    void Open();
    void Tick();
    void Clear();
    // The check box "Clear every 30 seconds".
    void ClearEvery30Seconds(bool ticked);
    // The hidden log: a double-click on each motor's impedance shows it, a click on either
    // hides it again.
    void DoubleClickImpedance(int motor);
    void ClickImpedance();
    // The Close button.
    void Close();

    // Motor 1 or 2.
    const MotorGauge& Gauge(int motor) const { return m_gauges[motor == 1 ? 0 : 1]; }
    int Failures() const { return m_failures; }

private:
    void Log(const std::string& line);
    // True when the reading failed and the tick ends here.
    bool Failed(const std::string& reply);
    void Measure(const std::string& reply);

    MotorLine& m_line;
    LoadView& m_view;
    MotorGauge m_gauges[2];
    int m_motor = 0;
    int m_failures = 0;
    int m_logLines = 0;
    unsigned m_revealBits = 0;
};
