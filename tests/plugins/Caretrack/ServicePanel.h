// The service data's window without a window: the fields read and typed into by control id, and
// a view that records its status line, units, boxes and timer.
#pragma once

#include "Caretrack/ServiceData.h"
#include "Caretrack/ServiceFields.h"

#include "FakeControls.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace caretrack_test {

using namespace caretrack;

// The fields, read and typed into by control id.
class Panel : public FakeFields {
public:
    // What the control with the id shows: its text, or its selected item ("" for none).
    std::string Shown(int controlId) const {
        const std::size_t f = FieldOf(controlId);
        if (IsList(static_cast<int>(f))) {
            const int selected = choices[f].selected;
            return selected < 0 ? ""
                                : ComboItems(controlId)[static_cast<std::size_t>(selected)].text;
        }
        return texts[f].text;
    }
    bool Modified(int controlId) const { return texts[FieldOf(controlId)].modified; }
    // Typed into the edit box.
    void Type(int controlId, const std::string& text) {
        FakeText& control = texts[FieldOf(controlId)];
        control.text = text;
        control.modified = true;
    }
    void Pick(int controlId, int index) { choices[FieldOf(controlId)].selected = index; }

    static std::size_t FieldOf(int controlId) {
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            if (kServiceFields[f].controlId == controlId) {
                return f;
            }
        }
        ADD_FAILURE() << "no field shows in " << controlId;
        return 0;
    }
};

struct Timer {
    int id;
    int periodMs;
    bool operator==(const Timer&) const = default;
};

class FakeView : public ServiceView {
public:
    std::vector<std::string> statuses;
    std::string units = "(none)";
    std::vector<std::string> versionErrors;
    int lostQuestions = 0;
    std::deque<AbortRetryIgnore> lostAnswers; // Ignore when none is left
    bool confirmDebug = true;
    int debugQuestions = 0;
    std::optional<Timer> timer;
    bool closed = false;
    std::function<void()> onBox; // runs inside every box, as a nested event loop would

    std::string Status() const { return statuses.empty() ? "" : statuses.back(); }

    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    void ShowUnits(const std::string& text) override { units = text; }
    void ShowVersionError(const std::string& text) override {
        versionErrors.push_back(text);
        if (onBox)
            onBox();
    }
    AbortRetryIgnore AskLostConnection() override {
        ++lostQuestions;
        if (onBox)
            onBox();
        if (lostAnswers.empty())
            return AbortRetryIgnore::kIgnore;
        const AbortRetryIgnore answer = lostAnswers.front();
        lostAnswers.pop_front();
        return answer;
    }
    bool ConfirmDebugMode() override {
        ++debugQuestions;
        return confirmDebug;
    }
    void StartTimer(int id, int periodMs) override { timer = Timer{id, periodMs}; }
    void StopTimer() override { timer.reset(); }
    void Close() override { closed = true; }
};

} // namespace caretrack_test
