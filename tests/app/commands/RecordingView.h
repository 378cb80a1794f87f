// A stand-in for the main window under the commands: it records what they show, log and ask,
// answers the boxes and file dialogs as the test says, and holds a layout that may refuse the
// write's check.
#pragma once

#include "base/BuiltInTexts.h"
#include "commands/FrameView.h"

#include <gtest/gtest.h>

#include <wx/defs.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class RecordingView : public FrameView {
public:
    enum class Page { Blank, Info, Error };

    wxString Text(std::uint32_t id) override {
        const std::optional<std::string_view> text = BuiltInTexts::Find(id);
        return text ? wxString::FromUTF8(text->data(), text->size()) : wxString();
    }
    void LogLine(const std::string& text) override { log.push_back(text); }

    void ShowBlank() override { Show(Page::Blank, {}); }
    void ShowInfo(const wxString& text) override { Show(Page::Info, text); }
    void ShowError(const wxString& text) override { Show(Page::Error, text); }
    void HideReportsAndBlankPane() override {
        ++reportsHidden;
        ShowBlank();
    }

    void RefreshView() override {
        ++refreshes;
        hasLayout = true;
        if (rebuiltViewShowsPage) {
            // As the real view does: its first value selected, that parameter's page shown.
            Show(Page::Info, kRebuiltViewPage);
        }
    }
    void UpdateTitle() override { ++titleUpdates; }

    bool HasLayout() const override { return hasLayout; }
    void DeleteLayout() override { hasLayout = false; }
    bool CheckLayoutValues() override {
        ++checks;
        return !hasLayout || layoutAccepts;
    }
    void RedrawLayout() override { ++redraws; }

    int Ask(const wxString& text, long style) override {
        questions.push_back(text);
        questionStyles.push_back(style);
        if (answers.empty()) {
            ADD_FAILURE() << "an unexpected question: " << text;
            return wxID_CANCEL;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int ShowBox(const wxString& text, const wxString& caption, long style) override {
        boxes.push_back({text, caption, style});
        return wxID_OK;
    }
    std::optional<std::filesystem::path>
    ChooseFileToOpen(const std::filesystem::path& folder,
                     const std::filesystem::path& current) override {
        openDialogs.push_back({folder, current});
        return NextFile();
    }
    std::optional<std::filesystem::path>
    ChooseFileToSave(eDOCKIND kind, const std::filesystem::path& current) override {
        saveDialogs.push_back({kind, current});
        return NextFile();
    }

    void SetBusy(bool busy) override { busyDepth += busy ? 1 : -1; }
    void LockUpdates(bool locked) override { lockDepth += locked ? 1 : -1; }
    void BringToFront() override { ++broughtToFront; }
    void CloseWindow() override { ++closeRequests; }

    // What the pane shows now, and every page shown, in order.
    Page page = Page::Blank;
    wxString pageText;
    std::vector<std::pair<Page, wxString>> pages;

    std::vector<std::string> log;
    std::vector<wxString> questions;
    std::vector<long> questionStyles;
    std::deque<int> answers;
    struct Box {
        wxString text;
        wxString caption;
        long style = 0;
    };
    // The captioned boxes shown, each answered with OK.
    std::vector<Box> boxes;
    // The dialogs' answers, in order; nothing: the dialog was cancelled.
    std::deque<std::optional<std::filesystem::path>> files;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> openDialogs;
    std::vector<std::pair<eDOCKIND, std::filesystem::path>> saveDialogs;

    bool hasLayout = true;
    bool layoutAccepts = true;
    // The page a rebuilt view shows, when the test asks for it.
    static inline const wxString kRebuiltViewPage = "the first parameter's page";
    bool rebuiltViewShowsPage = false;
    int checks = 0;
    int redraws = 0;
    int refreshes = 0;
    int titleUpdates = 0;
    int reportsHidden = 0;
    int busyDepth = 0;
    int lockDepth = 0;
    int broughtToFront = 0;
    int closeRequests = 0;

private:
    void Show(Page shown, const wxString& text) {
        page = shown;
        pageText = text;
        pages.emplace_back(shown, text);
    }
    std::optional<std::filesystem::path> NextFile() {
        if (files.empty()) {
            ADD_FAILURE() << "an unexpected file dialog";
            return std::nullopt;
        }
        std::optional<std::filesystem::path> file = files.front();
        files.pop_front();
        return file;
    }
};
