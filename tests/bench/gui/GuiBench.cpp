// kvt-bench-gui: the program view's benchmark. A generated program is opened through the facade
// and its tables are laid out in a shown window, up to the end of their first paint; then the
// view is paged down to its end, every page painted. The same is done for a program of four times
// as many modules. Each figure is held against a floor measured in the same run: the least the
// same work could cost. It needs an X display (under the window tests' launcher,
// tests/app/support/run-gui-test, a virtual one of its own).
//
//   kvt-bench-gui [--modules N] [--blocks N] [--params N] [--rounds N] [--steps-only]
//
// gui:    open + layout + first paint, against its floor: the open alone and the first screen
//         drawn by bare device-context calls (PageFloor.h) in one window. The fastest of the
//         rounds of each.
// scroll: one page down, from the scroll to the end of its paint, against the same page drawn by
//         bare device-context calls; per page the fastest of the rounds of each, and the median
//         over the pages of the page's time and its floor's and of their ratio. The same again in
//         the processor time of the benchmark's thread (cpu_ratio): the clock also counts what
//         the display server does meanwhile, and a server on a core of its own lets a paint wait
//         for it, which the floor's one paint does as a page does, so the clock's ratio alone
//         can read lower than the program's own work. The processor's ratio is held, the
//         clock's printed beside it.
// The exit status is 1 when a step failed or, unless --steps-only, when a held ratio is above its
// bound.

#include "../BenchCommon.h"
#include "../GeneratedProgram.h"
#include "../ModuleDatabaseGenerator.h"
#include "PageFloor.h"

#include "frame/GUIMode.h"
#include "ui/RegisteredMessages.h"
#include "views/InfoPane.h"
#include "views/LayoutManager.h"
#include "views/Surface.h"
#include "views/TableLayout.h"

#include "facade/KI_OrvProg.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace bench_common;
using gui_bench::FloorFrame;
using gui_bench::PageSteps;
using gui_bench::PaintTime;
using gui_bench::RunPendingEvents;

constexpr int kStandardMode = 3;
constexpr int kProgramView = 0;
// A window that is never painted after this long is reported, and the wait given up.
constexpr std::chrono::seconds kPaintLimit{10};

// The main window's panes as the program lays them out: the view above the information pane.
class BenchFrame : public wxFrame {
public:
    BenchFrame()
        : wxFrame(nullptr, wxID_ANY, "kvt-bench-gui", wxDefaultPosition, wxSize(1024, 768)) {
        auto* rows = new wxBoxSizer(wxVERTICAL);
        m_view = new Surface(this);
        m_info = new InfoPane(this);
        rows->Add(m_view, 1, wxEXPAND);
        rows->Add(m_info, 0, wxEXPAND);
        m_info->SetMinSize(wxSize(-1, 100));
        SetSizer(rows);
    }
    Surface& View() { return *m_view; }
    InfoPane& Info() { return *m_info; }

private:
    Surface* m_view;
    InfoPane* m_info;
};

// A moment on the clock and in the processor time of the benchmark's thread.
struct Moment {
    Clock::time_point wall = Clock::now();
    double cpu = gui_bench::ThreadCpuMilliseconds();

    PaintTime Since(const Moment& start) const {
        return {std::chrono::duration<double, std::milli>(wall - start.wall).count(),
                cpu - start.cpu};
    }
};

// Per page, its time in each round: on the clock and on the processor.
struct PageTimes {
    std::vector<std::vector<double>> wall;
    std::vector<std::vector<double>> cpu;

    void Add(std::size_t page, const PaintTime& time) {
        wall.resize(std::max(wall.size(), page + 1));
        cpu.resize(wall.size());
        wall[page].push_back(time.wall);
        cpu[page].push_back(time.cpu);
    }
};

// Watches the view and every window on it from the moment it is made; Wait() then waits until
// each of them that lies within the view's client area has painted since, wherever it was
// painted meanwhile (a page may paint before the call that made it returns). The time the wait
// saw the last of them done.
class PaintWatch {
public:
    explicit PaintWatch(Surface& view) : m_view(view) {
        Watch(view);
        WatchChildren(view);
    }
    ~PaintWatch() {
        for (auto& [window, painted] : m_painted) {
            window->Unbind(wxEVT_PAINT, &PaintWatch::OnPaint, this);
        }
    }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    // False, naming the first window never painted, when the limit passed first. doneBy: when
    // the call that painted returned; when every window due had painted by then, the paint ended
    // there, and finding the windows due (a walk that grows with the view's windows) is not
    // counted in it.
    bool Wait(Moment& lastPainted, const std::optional<Moment>& doneBy = {}) {
        const std::vector<wxWindow*> due = WindowsInView();
        if (doneBy && AllPainted(due)) {
            lastPainted = *doneBy;
            return true;
        }
        const Clock::time_point until = Clock::now() + kPaintLimit;
        while (!AllPainted(due)) {
            if (Clock::now() > until) {
                for (wxWindow* window : due) {
                    if (!m_painted[window]) {
                        const wxRect inView = gui_bench::PlaceInView(m_view, *window);
                        std::fprintf(
                            stderr, "a %s at %d,%d size %dx%d was never painted\n",
                            wxString(window->GetClassInfo()->GetClassName()).utf8_string().c_str(),
                            inView.x, inView.y, inView.width, inView.height);
                        break;
                    }
                }
                return false;
            }
            RunPendingEvents();
        }
        lastPainted = Moment();
        return true;
    }

private:
    void Watch(wxWindow& window) {
        m_painted[&window] = false;
        window.Bind(wxEVT_PAINT, &PaintWatch::OnPaint, this);
    }
    void WatchChildren(wxWindow& parent) {
        for (wxWindow* child : parent.GetChildren()) {
            if (!child->IsTopLevel()) {
                Watch(*child);
                WatchChildren(*child);
            }
        }
    }
    // The windows GTK paints: the view, and those shown, of some size and overlapping its
    // client area.
    std::vector<wxWindow*> WindowsInView() const {
        std::vector<wxWindow*> due{&m_view};
        const wxRect client(wxPoint(0, 0), m_view.GetClientSize());
        CollectWithin(m_view, client, due);
        return due;
    }
    void CollectWithin(wxWindow& parent, const wxRect& visible, std::vector<wxWindow*>& due) const {
        for (wxWindow* child : parent.GetChildren()) {
            const wxRect inView = gui_bench::PlaceInView(m_view, *child);
            if (m_painted.count(child) != 0 && child->IsShown() &&
                !wxRect(child->GetSize()).IsEmpty() && inView.Intersects(visible)) {
                due.push_back(child);
                CollectWithin(*child, visible, due);
            }
        }
    }
    bool AllPainted(const std::vector<wxWindow*>& due) const {
        return std::all_of(due.begin(), due.end(),
                           [this](wxWindow* window) { return m_painted.at(window); });
    }
    // Bound after the window's own handler, so it runs first: the paint ends once the event
    // is done, which the wait sees when it next looks.
    void OnPaint(wxPaintEvent& event) {
        event.Skip();
        m_painted[static_cast<wxWindow*>(event.GetEventObject())] = true;
    }

    Surface& m_view;
    std::map<wxWindow*, bool> m_painted;
};

struct Round {
    double openAlone = 0;
    double open = 0;
    double layout = 0;
    double firstFloor = 0;
};

class GuiBench {
public:
    GuiBench(const RunOptions& options, const std::string& path)
        : m_options(options), m_path(path), m_mode(GUIModeFactory::CreateFor(kStandardMode)) {}

    // What one program's view measured; false when a step failed. Each time is the fastest of
    // the rounds; a page's the median over the pages of each page's fastest.
    struct Figures {
        int params = 0;
        std::size_t tables = 0;
        double open = 0;
        double layout = 0;
        double total = 0;
        double openAlone = 0;
        double firstFloor = 0;
        std::size_t pages = 0;
        double page = 0;
        double pageFloor = 0;
        // The median over the pages of each page's time against its floor's.
        double pageRatio = 0;
        // The same in the processor time of the benchmark's thread: the program's own work
        // against the floor's, without the display server's share of the clock.
        double pageCpu = 0;
        double pageFloorCpu = 0;
        double pageCpuRatio = 0;

        double OpenFloor() const { return openAlone + firstFloor; }
    };

    bool Run(Figures& figures) {
        m_frame = new BenchFrame;
        m_frame->Show();
        m_frame->Raise();
        if (!WaitUntilShown()) {
            std::fprintf(stderr, "the window was never shown\n");
            return false;
        }
        const wxRect view = m_frame->View().GetScreenRect();
        m_floor = new FloorFrame(wxRect(view.GetPosition(), m_frame->View().GetClientSize()));
        std::vector<double> openAlone;
        std::vector<double> open;
        std::vector<double> layout;
        std::vector<double> total;
        std::vector<double> firstFloor;
        bool ok = true;
        for (int round = 0; round < m_options.rounds && ok; ++round) {
            Round timed;
            ok = MeasureRound(timed);
            openAlone.push_back(timed.openAlone);
            open.push_back(timed.open);
            layout.push_back(timed.layout);
            total.push_back(timed.open + timed.layout);
            firstFloor.push_back(timed.firstFloor);
        }
        figures.tables = m_layout ? m_layout->TableExpandedStates().size() : 0;
        figures.params = CountValueParams(*m_facade.GetCurrentProgram());
        figures.open = Timings::Min(open);
        figures.layout = Timings::Min(layout);
        figures.total = Timings::Min(total);
        figures.openAlone = Timings::Min(openAlone);
        figures.firstFloor = Timings::Min(firstFloor);
        ok = ok && figures.tables > 0;
        ok = ok && MeasurePages(figures);
        m_layout.reset();
        m_floor->Destroy();
        m_floor = nullptr;
        m_frame->Destroy();
        m_frame = nullptr;
        RunPendingEvents();
        return ok;
    }

private:
    bool WaitUntilShown() {
        const Clock::time_point until = Clock::now() + kPaintLimit;
        while (!m_frame->IsShownOnScreen()) {
            if (Clock::now() > until) {
                return false;
            }
            RunPendingEvents();
        }
        PaintWatch shown(m_frame->View());
        Moment painted;
        return shown.Wait(painted);
    }

    const TableLayout& Layout() const { return dynamic_cast<const TableLayout&>(*m_layout); }

    // The open alone, then the view taken down, the open again and the new view up to its
    // first paint; then the floor of that first screen.
    bool MeasureRound(Round& timed) {
        bool ok = true;
        m_facade.ResetProgram();
        timed.openAlone = MillisecondsOf([&] { return m_facade.Open(m_path.c_str()); }, ok);
        m_layout.reset();
        m_facade.ResetProgram();
        RunPendingEvents();

        const Clock::time_point start = Clock::now();
        ok = m_facade.Open(m_path.c_str()) && ok;
        const Clock::time_point opened = Clock::now();
        m_layout = m_mode->CreateLayout(m_frame->View(), m_frame->Info());
        m_layout->Build(m_facade, kProgramView);
        Moment painted;
        PaintWatch firstPaint(m_frame->View());
        ok = firstPaint.Wait(painted) && ok;
        timed.open = std::chrono::duration<double, std::milli>(opened - start).count();
        timed.layout = std::chrono::duration<double, std::milli>(painted.wall - opened).count();
        if (!ok) {
            std::fprintf(stderr, "opening %s or showing its view failed\n", m_path.c_str());
            return false;
        }
        PageTimes floor;
        ok = PaintFloors({gui_bench::TakeDownPage(m_frame->View(), Layout())}, floor);
        timed.firstFloor = floor.wall.empty() ? 0.0 : floor.wall.front().front();
        return ok;
    }

    // Rounds of paging the view from the top to its end, each page taken down after its paint
    // in the first round, and of painting every page taken down in the floor's window.
    bool MeasurePages(Figures& figures) {
        std::vector<PageSteps> steps;
        PageTimes pages;
        PageTimes floors;
        for (int round = 0; round < m_options.rounds; ++round) {
            if (!PageToTheEnd(pages, round == 0 ? &steps : nullptr)) {
                return false;
            }
            if (!PaintFloors(steps, floors)) {
                return false;
            }
        }
        figures.pages = pages.wall.size();
        figures.page = MedianOfFastest(pages.wall);
        figures.pageFloor = MedianOfFastest(floors.wall);
        figures.pageRatio = MedianOfRatios(pages.wall, floors.wall);
        figures.pageCpu = MedianOfFastest(pages.cpu);
        figures.pageFloorCpu = MedianOfFastest(floors.cpu);
        figures.pageCpuRatio = MedianOfRatios(pages.cpu, floors.cpu);
        return !pages.wall.empty();
    }

    // Each page's fastest against its own floor's fastest, the median over the pages: pages
    // differ (a module's bar, a short last page), and a burst of load on one page moves the
    // median of the pages' ratios least.
    static double MedianOfRatios(const std::vector<std::vector<double>>& pages,
                                 const std::vector<std::vector<double>>& floors) {
        std::vector<double> ratios;
        for (std::size_t page = 0; page < pages.size() && page < floors.size(); ++page) {
            if (!pages[page].empty() && !floors[page].empty()) {
                ratios.push_back(Timings::Min(pages[page]) / Timings::Min(floors[page]));
            }
        }
        return ratios.empty() ? 0.0 : Timings::Median(ratios);
    }

    static double MedianOfFastest(const std::vector<std::vector<double>>& times) {
        std::vector<double> fastest;
        for (const std::vector<double>& each : times) {
            if (!each.empty()) {
                fastest.push_back(Timings::Min(each));
            }
        }
        return fastest.empty() ? 0.0 : Timings::Median(fastest);
    }

    // Pages down from the top until the view stops moving, each page repainted; the time of the
    // nth page added to the nth page's times.
    bool PageToTheEnd(PageTimes& times, std::vector<PageSteps>* steps) {
        Surface& view = m_frame->View();
        {
            PaintWatch top(view);
            view.ScrollToTop();
            view.Refresh();
            Moment painted;
            if (!top.Wait(painted)) {
                return false;
            }
        }
        bool ok = true;
        for (std::size_t page = 0;; ++page) {
            int x = 0;
            int before = 0;
            view.GetScrollPosition(x, before);
            PaintWatch watch(view);
            const Moment start;
            view.PageDown();
            const Moment returned;
            int after = 0;
            view.GetScrollPosition(x, after);
            if (after == before) {
                break;
            }
            Moment painted;
            ok = watch.Wait(painted, returned) && ok;
            times.Add(page, painted.Since(start));
            if (steps != nullptr) {
                steps->push_back(gui_bench::TakeDownPage(view, Layout()));
            }
        }
        return ok;
    }

    // Shows the floor's window over the view, paints every page in it once, the nth page's time
    // added to the nth page's times, and hides it again, waiting until the view has painted
    // itself again.
    bool PaintFloors(const std::vector<PageSteps>& steps, PageTimes& times) {
        if (!steps.empty()) {
            m_floor->SetClientSize(steps.front().size);
        }
        m_floor->Show();
        m_floor->Raise();
        const PageSteps nothing;
        bool ok = m_floor->Paint(nothing, kPaintLimit).Painted();
        for (std::size_t page = 0; page < steps.size() && ok; ++page) {
            const PaintTime time = m_floor->Paint(steps[page], kPaintLimit);
            ok = time.Painted();
            times.Add(page, time);
        }
        m_floor->Hide();
        PaintWatch uncovered(m_frame->View());
        m_frame->Refresh();
        Moment painted;
        ok = uncovered.Wait(painted) && ok;
        if (!ok) {
            std::fprintf(stderr, "the floor's window or the view uncovered was never painted\n");
        }
        return ok;
    }

    const RunOptions& m_options;
    std::string m_path;
    KI_OrvProg m_facade;
    std::unique_ptr<GUIMode> m_mode;
    BenchFrame* m_frame = nullptr;
    FloorFrame* m_floor = nullptr;
    std::unique_ptr<LayoutManager> m_layout;
};

// The bounds held: open, layout and first paint within twice the open alone and the first
// screen's floor; a page, in the processor time of the benchmark's thread, within three quarters
// again its floor for the standard program and twice it for the larger one, whose tables' objects
// are four times as many to read from memory. A page's clock ratio is printed and not held: it
// follows where the display server runs more than the program. The larger program's figures
// against the standard's are printed with their goals and not held: it opens in at most as many
// times longer as it has parameters more, and pages within the same time (a quarter over).
constexpr double kOpenBound = 2.0;
constexpr double kPageCpuBound = 1.75;
constexpr double kLargerPageCpuBound = 2.0;
constexpr double kSamePageGoal = 1.25;

const char* Verdict(bool met) {
    return met ? "met" : "missed";
}

// Whether both held ratios are within their bounds. standard: the standard program's figures when
// these are the larger program's.
bool PrintFigures(const GuiBench::Figures& figures, const GuiBench::Figures* standard) {
    const double openRatio = figures.total / figures.OpenFloor();
    const double cpuRatio = figures.pageCpuRatio;
    const double cpuBound = standard != nullptr ? kLargerPageCpuBound : kPageCpuBound;
    std::printf("gui params=%d tables=%zu open_ms=%.2f layout_ms=%.2f total_ms=%.2f "
                "open_alone_ms=%.2f first_screen_floor_ms=%.2f floor_ms=%.2f ratio=%.2f "
                "goal<=%.2f %s",
                figures.params, figures.tables, figures.open, figures.layout, figures.total,
                figures.openAlone, figures.firstFloor, figures.OpenFloor(), openRatio, kOpenBound,
                Verdict(openRatio <= kOpenBound));
    if (standard != nullptr) {
        const double larger = static_cast<double>(figures.params) / standard->params;
        const double grown = figures.total / standard->total;
        std::printf(" grown=%.2f goal<=%.2f %s", grown, larger, Verdict(grown <= larger));
    }
    std::printf("\nscroll params=%d pages=%zu page_ms=%.2f floor_ms=%.2f ratio=%.2f "
                "page_cpu_ms=%.2f floor_cpu_ms=%.2f cpu_ratio=%.2f goal<=%.2f %s",
                figures.params, figures.pages, figures.page, figures.pageFloor, figures.pageRatio,
                figures.pageCpu, figures.pageFloorCpu, cpuRatio, cpuBound,
                Verdict(cpuRatio <= cpuBound));
    if (standard != nullptr) {
        const double same = figures.page / standard->page;
        std::printf(" against_first=%.2f goal<=%.2f %s", same, kSamePageGoal,
                    Verdict(same <= kSamePageGoal));
    }
    std::printf("\n");
    return openRatio <= kOpenBound && cpuRatio <= cpuBound;
}

class BenchApp : public wxApp {
public:
    BenchApp(const RunOptions& options, std::vector<std::string> paths, bool holdRatios)
        : m_options(options), m_paths(std::move(paths)), m_holdRatios(holdRatios) {
        // Every process of the program registers its window messages before anything else.
        registered_messages::Register();
    }
    bool OnInit() override {
        CallAfter([this] {
            m_result = RunAll() ? 0 : 1;
            ExitMainLoop();
        });
        return true;
    }
    int OnRun() override {
        wxApp::OnRun();
        return m_result;
    }

private:
    bool RunAll() {
        std::vector<GuiBench::Figures> measured;
        bool held = true;
        for (const std::string& path : m_paths) {
            GuiBench bench(m_options, path);
            GuiBench::Figures figures;
            if (!bench.Run(figures)) {
                return false;
            }
            measured.push_back(figures);
            held = PrintFigures(figures, measured.size() > 1 ? &measured.front() : nullptr) && held;
        }
        if (!held && m_holdRatios) {
            std::fprintf(stderr, "a ratio is above its bound\n");
            return false;
        }
        return true;
    }

    const RunOptions& m_options;
    std::vector<std::string> m_paths;
    bool m_holdRatios;
    int m_result = 1;
};

} // namespace

int main(int argc, char** argv) {
    // --steps-only: the ratios are printed but not held (a check that every step works).
    std::vector<char*> arguments(argv, argv + argc);
    const auto stepsOnly = std::find_if(arguments.begin(), arguments.end(), [](const char* each) {
        return std::strcmp(each, "--steps-only") == 0;
    });
    const bool holdRatios = stepsOnly == arguments.end();
    if (!holdRatios) {
        arguments.erase(stepsOnly);
    }
    argc = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    argv = arguments.data();
    RunOptions options;
    if (!ParseRunOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: kvt-bench-gui [--modules N] [--blocks N] [--params N (up to "
                             "250)] [--rounds N] [--steps-only]\n");
        return 2;
    }
    if (!BenchFileKey()) {
        return 2;
    }
    BenchFolder work("kvt-bench-gui");
    // The database holds the larger program's modules; the standard program is its first ones.
    ProgramShape larger = options.shape;
    larger.modules *= 4;
    if (!WriteGeneratedDatabase(work, larger) || !ScanFolder(work.mdb)) {
        std::fprintf(stderr, "cannot write and scan the generated module database\n");
        return 1;
    }
    std::vector<std::string> paths;
    for (const auto& [shape, name] :
         {std::pair{options.shape, "standard.opr"}, std::pair{larger, "larger.opr"}}) {
        paths.push_back((work.scratch.Path() / name).string());
        KI_OrvProg maker;
        if (!SaveGeneratedProgram(maker, shape, paths.back())) {
            return 1;
        }
    }
    wxApp::SetInstance(new BenchApp(options, paths, holdRatios));
    return wxEntry(argc, argv);
}
