#include "StepRunner.h"

#include "Controls.h"
#include "KvtPlugin.h"
#include "base/UserFiles.h"
#include "shared/ProgramText.h"
#include "shared/ScreenPixels.h"

#include <wx/dialog.h>
#include <wx/uiaction.h>

namespace kvt_plugin {

namespace {

constexpr int kTickMilliseconds = 10;
// How long a step waits for its window or control to appear.
constexpr std::chrono::seconds kControlWait{20};
// How long a shot waits for the window to paint, and how long it lets the children paint after.
constexpr std::chrono::seconds kPaintWait{2};
constexpr std::chrono::milliseconds kPaintSettle{50};
// How long typed keys take to arrive through the X server before the next step.
constexpr std::chrono::milliseconds kKeySettle{100};
// How long a window closed by an aborted run may take before it is ended directly.
constexpr std::chrono::seconds kCloseWait{2};

bool NeedsControl(Step::Kind kind) {
    switch (kind) {
    case Step::Kind::Box:
    case Step::Kind::Wait:
    case Step::Kind::Key:
    case Step::Kind::Help:
    case Step::Kind::Close:
    case Step::Kind::Shot:
        return false;
    default:
        return true;
    }
}

bool IsReader(Step::Kind kind) {
    switch (kind) {
    case Step::Kind::Text:
    case Step::Kind::State:
    case Step::Kind::Gauge:
    case Step::Kind::Align:
    case Step::Kind::Colours:
    case Step::Kind::Items:
        return true;
    default:
        return false;
    }
}

// Types the characters into the window that has the focus, as the keyboard would.
void TypeKeys(const std::string& chars) {
    wxUIActionSimulator keyboard;
    for (const char c : chars) {
        switch (c) {
        case '\r':
        case '\n':
            keyboard.Char(WXK_RETURN);
            break;
        case '\x1b':
            keyboard.Char(WXK_ESCAPE);
            break;
        case '\t':
            keyboard.Char(WXK_TAB);
            break;
        case '\b':
            keyboard.Char(WXK_BACK);
            break;
        default:
            keyboard.Text(std::string(1, c).c_str());
        }
    }
}

// The window inside the dialog that has the keyboard focus, or none.
wxWindow* FocusIn(wxDialog& dialog) {
    wxWindow* focus = wxWindow::FindFocus();
    return focus != nullptr && wxGetTopLevelParent(focus) == &dialog ? focus : nullptr;
}

} // namespace

StepRunner::StepRunner(std::vector<Step> steps, Output& out, std::filesystem::path shotsDir,
                       std::chrono::milliseconds timeout)
    : m_steps(std::move(steps)), m_out(out), m_shotsDir(std::move(shotsDir)), m_timeout(timeout) {
    m_timers.push_back(std::make_unique<wxTimer>());
    m_timers.front()->Bind(wxEVT_TIMER, &StepRunner::OnTick, this);
}

StepRunner::~StepRunner() {
    Stop();
}

void StepRunner::Start() {
    m_deadline = Clock::now() + m_timeout;
    m_timers.front()->Start(kTickMilliseconds);
}

void StepRunner::Stop() {
    for (const std::unique_ptr<wxTimer>& timer : m_timers) {
        timer->Stop();
    }
    ReleaseShotWindow();
}

void StepRunner::ReleaseShotWindow() {
    if (m_shotWindow) {
        m_shotWindow->Unbind(wxEVT_PAINT, &StepRunner::OnShotPaint, this);
    }
    m_shotWindow = nullptr;
}

wxDialog* StepRunner::ShownDialog() const {
    wxDialog* top = m_hook != nullptr ? m_hook->TopDialog() : nullptr;
    return top != nullptr && top->IsShownOnScreen() ? top : nullptr;
}

void StepRunner::OnTick(wxTimerEvent&) {
    if (!m_aborting && Clock::now() > m_deadline) {
        m_timedOut = true;
        m_out.Error(
            "time-out after " +
            std::to_string(std::chrono::duration_cast<std::chrono::seconds>(m_timeout).count()) +
            " s");
        Abort();
    }
    if (m_aborting) {
        CloseTopDialog();
        return;
    }
    // A timer does not fire while its own handler runs, and a step may open a dialog whose loop
    // must go on running steps: a timer of the next depth ticks meanwhile.
    const std::size_t depth = ++m_depth;
    if (m_timers.size() <= depth) {
        m_timers.push_back(std::make_unique<wxTimer>());
        m_timers.back()->Bind(wxEVT_TIMER, &StepRunner::OnTick, this);
    }
    m_timers[depth]->Start(kTickMilliseconds);
    RunReadySteps();
    m_timers[depth]->Stop();
    --m_depth;
}

void StepRunner::RunReadySteps() {
    while (!m_aborting && m_next < m_steps.size() && Clock::now() >= m_settleUntil) {
        // A copy: a step that opens a dialog runs further steps from the ticks inside it.
        const Step step = m_steps[m_next];
        if (!TryStep(step)) {
            return;
        }
    }
}

void StepRunner::Advance() {
    ++m_next;
    m_stepStart.reset();
}

bool StepRunner::TryStep(const Step& step) {
    const Clock::time_point now = Clock::now();
    if (!m_stepStart) {
        m_stepStart = now;
    }
    const auto waited = now - *m_stepStart;
    if (step.kind == Step::Kind::Box) {
        return false; // the next box takes it
    }
    if (step.kind == Step::Kind::Wait) {
        if (waited < std::chrono::milliseconds(step.number)) {
            return false;
        }
        Advance();
        return true;
    }
    wxDialog* dialog = ShownDialog();
    wxWindow* control =
        dialog != nullptr && NeedsControl(step.kind) ? dialog->FindWindow(step.id) : nullptr;
    const bool there = NeedsControl(step.kind) ? control != nullptr : dialog != nullptr;
    if (step.kind == Step::Kind::Until) {
        if (there && ControlText(*control) == step.text) {
            Advance();
            return true;
        }
        if (waited > std::chrono::seconds(step.number)) {
            Fail(step, there ? "control " + std::to_string(step.id) + " shows " +
                                   QuoteText(ControlText(*control))
                             : "no window shows control " + std::to_string(step.id));
        }
        return waited > std::chrono::seconds(step.number);
    }
    if (step.kind == Step::Kind::Focus) {
        return AwaitFocus(step, dialog, control, waited);
    }
    if (!there) {
        if (waited > kControlWait) {
            Fail(step, NeedsControl(step.kind)
                           ? "no window shows control " + std::to_string(step.id)
                           : "no window is open");
            return true;
        }
        return false;
    }
    if (step.kind == Step::Kind::Shot) {
        return TakeShot(step, *dialog, waited);
    }
    if (step.kind == Step::Kind::Key) {
        return TypeInto(step, *dialog, waited);
    }
    // What follows acts at once; the step is done before it acts, so that a box or dialog the
    // action opens sees the steps after it.
    Advance();
    if (IsReader(step.kind)) {
        const ReadResult read = ReadControl(step, *control);
        if (!read.error.empty()) {
            Fail(step, "control " + std::to_string(step.id) + " " + read.error);
        }
        for (const std::string& line : read.lines) {
            m_out.Line(line);
        }
    } else if (step.kind == Step::Kind::Help) {
        wxWindow* target = FocusIn(*dialog) != nullptr ? FocusIn(*dialog) : dialog;
        wxHelpEvent help(wxEVT_HELP, target->GetId(), wxDefaultPosition,
                         wxHelpEvent::Origin_Keyboard);
        help.SetEventObject(target);
        target->ProcessWindowEvent(help);
    } else if (step.kind == Step::Kind::Close) {
        dialog->Close();
    } else if (const std::string why = ActOnControl(step, *control); !why.empty()) {
        Fail(step, "control " + std::to_string(step.id) + " " + why);
    }
    return true;
}

bool StepRunner::AwaitFocus(const Step& step, wxDialog* dialog, const wxWindow* control,
                            Clock::duration waited) {
    const wxWindow* focus = dialog != nullptr ? FocusIn(*dialog) : nullptr;
    if (control != nullptr && focus == control) {
        Advance();
        return true;
    }
    if (waited <= std::chrono::seconds(step.number)) {
        return false;
    }
    Fail(step, focus != nullptr ? "the focus is on control " + std::to_string(focus->GetId())
                                : "no control of the window has the focus");
    return true;
}

bool StepRunner::TakeShot(const Step& step, wxDialog& dialog, Clock::duration waited) {
    if (m_shotWindow.get() != &dialog) {
        ReleaseShotWindow();
        m_painted.reset();
        m_shotWindow = &dialog;
        dialog.Bind(wxEVT_PAINT, &StepRunner::OnShotPaint, this);
        dialog.Refresh();
        return false;
    }
    const bool settled = m_painted && Clock::now() - *m_painted >= kPaintSettle;
    if (!settled && waited < kPaintWait) {
        return false;
    }
    ReleaseShotWindow();
    Advance();
    const std::filesystem::path file = m_shotsDir / (step.text + ".png");
    std::error_code ignored;
    if (!m_shotsDir.empty()) {
        user_files::MakeFolders(m_shotsDir, ignored);
    }
    const wxImage picture = gui_test::ReadScreen(dialog.GetScreenRect());
    if (!picture.IsOk() || !picture.SaveFile(file.string(), wxBITMAP_TYPE_PNG)) {
        Fail(step, "cannot save " + file.string());
    }
    return true;
}

void StepRunner::OnShotPaint(wxPaintEvent& event) {
    m_painted = Clock::now();
    event.Skip();
}

bool StepRunner::TypeInto(const Step& step, wxDialog& dialog, Clock::duration waited) {
    // Keys reach the window that has the X server's input focus. Without a window manager GTK
    // hands it over when the window is raised; the window knows it has it when it is active.
    if (waited == Clock::duration::zero()) {
        dialog.Raise();
        if (wxWindow* focus = FocusIn(dialog)) {
            focus->SetFocus();
        }
    }
    if (!dialog.IsActive() || FocusIn(dialog) == nullptr) {
        if (waited > kControlWait) {
            Fail(step, "the window does not have the keyboard focus");
            return true;
        }
        return false;
    }
    Advance();
    TypeKeys(step.text);
    m_settleUntil = Clock::now() + kKeySettle;
    return true;
}

std::optional<int> StepRunner::AnswerBox(const BoxFace& box) {
    if (m_aborting || m_next >= m_steps.size() || m_steps[m_next].kind != Step::Kind::Box) {
        return std::nullopt;
    }
    const Step step = m_steps[m_next];
    Advance();
    for (const BoxButton& button : box.buttons) {
        if (button.label == step.text) {
            return button.id;
        }
    }
    Fail(step, "the box has no button " + QuoteText(step.text));
    return std::nullopt;
}

void StepRunner::Fail(const Step& step, const std::string& why) {
    m_failed = true;
    m_out.Error("step " + std::to_string(step.line) + " failed: " + step.source + ": " + why);
    Abort();
}

void StepRunner::Abort() {
    m_aborting = true;
}

void StepRunner::CloseTopDialog() {
    wxDialog* top = m_hook != nullptr ? m_hook->TopDialog() : nullptr;
    if (top == nullptr) {
        return;
    }
    if (top != m_closing) {
        m_closing = top;
        m_closeStart = Clock::now();
        top->Close(true);
    } else if (Clock::now() - m_closeStart > kCloseWait && top->IsModal()) {
        top->EndModal(wxID_CANCEL); // a window that ignores its close box
    }
}

} // namespace kvt_plugin
