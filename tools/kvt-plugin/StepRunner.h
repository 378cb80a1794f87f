// Runs the steps on the GUI thread while the plug-in's Execute runs: a timer polls from inside the
// plug-in's own modal loops, runs each step when what it needs is there (the control, the end of a
// wait), and answers boxes with the box step it has reached. A step that fails, and the run's
// time-out, stop the steps and close the plug-in's windows so that Execute returns.
#pragma once

#include "DialogHook.h"
#include "Steps.h"

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvt_plugin {

class Output;

class StepRunner : public BoxAnswerer {
public:
    StepRunner(std::vector<Step> steps, Output& out, std::filesystem::path shotsDir,
               std::chrono::milliseconds timeout);
    ~StepRunner() override;

    // The dialogs the steps act on.
    void Attach(const DialogHook& hook) { m_hook = &hook; }
    void Start();
    void Stop();

    std::optional<int> AnswerBox(const BoxFace& box) override;

    bool Failed() const { return m_failed; }
    bool TimedOut() const { return m_timedOut; }
    // Steps not run (or still waiting) when Execute returned.
    std::size_t StepsLeft() const { return m_steps.size() - m_next; }

private:
    using Clock = std::chrono::steady_clock;
    void OnTick(wxTimerEvent& event);
    void RunReadySteps();
    // True when the step ran (or failed); false while it must wait.
    bool TryStep(const Step& step);
    bool AwaitFocus(const Step& step, wxDialog* dialog, const wxWindow* control,
                    Clock::duration waited);
    bool TakeShot(const Step& step, wxDialog& dialog, Clock::duration waited);
    void OnShotPaint(wxPaintEvent& event);
    bool TypeInto(const Step& step, wxDialog& dialog, Clock::duration waited);
    void Advance();
    void ReleaseShotWindow();
    // The innermost plug-in dialog once it is on the screen.
    wxDialog* ShownDialog() const;
    void Fail(const Step& step, const std::string& why);
    void Abort();
    void CloseTopDialog();

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    Output& m_out;
    std::filesystem::path m_shotsDir;
    const DialogHook* m_hook = nullptr;
    // The first ticks at the top; each further one inside a step that opened a dialog.
    std::vector<std::unique_ptr<wxTimer>> m_timers;
    std::size_t m_depth = 0;
    Clock::time_point m_deadline;
    std::chrono::milliseconds m_timeout;
    std::optional<Clock::time_point> m_stepStart; // when the current step began to wait
    Clock::time_point m_settleUntil;              // typed keys on their way: no step before
    wxWeakRef<wxWindow> m_shotWindow;             // the window a shot waits to see painted
    std::optional<Clock::time_point> m_painted;   // when it last painted
    wxDialog* m_closing = nullptr;                // the window an aborted run has closed
    Clock::time_point m_closeStart;
    bool m_failed = false;
    bool m_timedOut = false;
    bool m_aborting = false;
};

} // namespace kvt_plugin
