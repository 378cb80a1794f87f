// The service data's fields and window without a window: text and list controls that keep what
// they show, the 24 containers over them as the dialog makes them, and a view that records its
// status line, units, boxes and timer.
#pragma once

#include "Caretrack/ServiceData.h"
#include "Caretrack/ServiceFields.h"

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

class FakeText : public TextControl {
public:
    std::string text;
    bool modified = false;

    std::string Text() const override { return text; }
    void ShowText(const std::string& shown) override { text = shown; }
    bool Modified() const override { return modified; }
    void SetModified(bool flag) override { modified = flag; }
};

class FakeChoice : public ChoiceControl {
public:
    int selected = 0;
    int Selection() const override { return selected; }
    void Select(int index) override { selected = index; }
};

// The fields as the dialog makes them: the format versions without a control, the schedule type
// and the date as lists, every other field an edit box.
class Panel {
public:
    Panel() {
        for (int f = 0; f < kFieldCount; ++f) {
            const int id = kServiceFields[static_cast<std::size_t>(f)].controlId;
            if (id == 0) {
                m_containers.push_back(std::make_unique<EditBoxItem>(nullptr));
            } else if (f >= field::kScheduleType && f <= 4) {
                m_containers.push_back(
                    std::make_unique<ComboBoxItem>(m_choices[static_cast<std::size_t>(f)], ComboItems(id)));
            } else {
                m_containers.push_back(std::make_unique<EditBoxItem>(&m_texts[static_cast<std::size_t>(f)]));
            }
            fields[static_cast<std::size_t>(f)] = m_containers.back().get();
        }
    }

    ServiceData::Fields fields{};

    // What the control with the id shows: its text, or its selected item ("" for none).
    std::string Shown(int controlId) const {
        const int f = FieldOf(controlId);
        if (f >= field::kScheduleType && f <= 4) {
            const int selected = m_choices[static_cast<std::size_t>(f)].selected;
            return selected < 0 ? "" : ComboItems(controlId)[static_cast<std::size_t>(selected)].text;
        }
        return m_texts[static_cast<std::size_t>(f)].text;
    }
    bool Modified(int controlId) const { return m_texts[static_cast<std::size_t>(FieldOf(controlId))].modified; }
    // Typed into the edit box.
    void Type(int controlId, const std::string& text) {
        FakeText& control = m_texts[static_cast<std::size_t>(FieldOf(controlId))];
        control.text = text;
        control.modified = true;
    }
    void Pick(int controlId, int index) {
        m_choices[static_cast<std::size_t>(FieldOf(controlId))].selected = index;
    }

    static int FieldOf(int controlId) {
        for (int f = 0; f < kFieldCount; ++f) {
            if (kServiceFields[static_cast<std::size_t>(f)].controlId == controlId) {
                return f;
            }
        }
        ADD_FAILURE() << "no field shows in " << controlId;
        return 0;
    }

private:
    std::array<FakeText, kFieldCount> m_texts;
    std::array<FakeChoice, kFieldCount> m_choices;
    std::vector<std::unique_ptr<ItemContainerIf>> m_containers;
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
    std::deque<LostConnection> lostAnswers; // Ignore when none is left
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
        if (onBox) onBox();
    }
    LostConnection AskLostConnection() override {
        ++lostQuestions;
        if (onBox) onBox();
        if (lostAnswers.empty()) return LostConnection::kIgnore;
        const LostConnection answer = lostAnswers.front();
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
