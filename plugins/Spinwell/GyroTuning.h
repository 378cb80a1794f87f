// What the gyro tuning window shows and does, without the window: the answer to a state request
// becomes the instruction and the buttons' states; Start, Stop and Exit send their commands; one
// timer at a time polls the module (the status request) or keeps its link alive.
#pragma once

#include <string>

enum GyroCommand { kGyroStart = 1, kGyroLeave = 2, kGyroStop = 3, kGyroState = 4, kGyroResult = 5 };

// The module's side: a gyro command's answer (-1 when none came), and the keep-alive poll.
class GyroModule {
public:
    virtual ~GyroModule() = default;
    virtual int SendGyroCommand(int command) = 0;
    virtual void KeepAlive() = 0;
};

// The window's side.
class GyroView {
public:
    virtual ~GyroView() = default;
    virtual void ShowText(const std::string& text) = 0;
    virtual void EnableStart(bool enable) = 0;
    virtual void EnableStop(bool enable) = 0;
    // Stops whichever timer runs, then starts this one.
    virtual void StartTimer(int id, int periodMs) = 0;
    virtual void StopTimer() = 0;
    // Ends the window: the OK result, or the cancel result.
    virtual void End(bool ok) = 0;
};

class GyroTuning {
public:
    static constexpr int kKeepAliveTimer = 1;
    static constexpr int kStatusTimer = 2;
    static constexpr int kSlowPollMs = 1000;
    static constexpr int kFastPollMs = 500;
    static constexpr const char* kTitleText = "Gyro Tuning Tool";
    static constexpr int kCommunicationError = 10;
    static constexpr int kGyroFaulty = 9;
    static constexpr int kCompleted = 6;

    GyroTuning(GyroModule& module, GyroView& view) : m_module(module), m_view(view) {}

    // The instruction of a state index: the index's own, text 10 for no answer (any negative
    // index), text 9 for an index above 8.
    static std::string StateText(int state);

    void Open();
    void OnTimer(int id);
    void Start();
    void Stop();
    // Leaves the tuning and ends the window at the next tick, with the OK result; once only.
    void Exit();
    // The close box and Escape: the module leaves its tuning too, and the window ends at once
    // with the cancel result.
    void Close();

private:
    void PollState();

    GyroModule& m_module;
    GyroView& m_view;
    bool m_exiting = false;
};
