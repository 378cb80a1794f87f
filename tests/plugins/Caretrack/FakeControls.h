// The service data's fields without a window, for the tests and the fuzz target: text and list
// controls that keep what they show, and the 24 containers over them as the dialog makes them.
#pragma once

#include "Caretrack/ServiceData.h"
#include "Caretrack/ServiceFields.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace caretrack_test {

class FakeText : public caretrack::TextControl {
public:
    std::string text;
    bool modified = false;

    std::string Text() const override { return text; }
    void ShowText(const std::string& shown) override { text = shown; }
    bool Modified() const override { return modified; }
    void SetModified(bool flag) override { modified = flag; }
};

class FakeChoice : public caretrack::ChoiceControl {
public:
    int selected = 0;
    int Selection() const override { return selected; }
    void Select(int index) override { selected = index; }
};

// The format versions without a control, the schedule type and the date as lists, every other
// field an edit box.
class FakeFields {
public:
    FakeFields() {
        using namespace caretrack;
        for (std::size_t f = 0; f < kFieldCount; ++f) {
            const int id = kServiceFields[f].controlId;
            if (id == 0) {
                m_containers.push_back(std::make_unique<EditBoxItem>(nullptr));
            } else if (IsList(static_cast<int>(f))) {
                m_containers.push_back(std::make_unique<ComboBoxItem>(choices[f], ComboItems(id)));
            } else {
                m_containers.push_back(std::make_unique<EditBoxItem>(&texts[f]));
            }
            fields[f] = m_containers.back().get();
        }
    }
    FakeFields(const FakeFields&) = delete;
    FakeFields& operator=(const FakeFields&) = delete;

    static bool IsList(int field) { return field >= caretrack::field::kScheduleType && field <= 4; }

    caretrack::ServiceData::Fields fields{};
    std::array<FakeText, caretrack::kFieldCount> texts;
    std::array<FakeChoice, caretrack::kFieldCount> choices;

private:
    std::vector<std::unique_ptr<caretrack::ItemContainerIf>> m_containers;
};

// "01 0F ..." as bytes.
inline std::vector<std::uint8_t> Hex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 3) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

} // namespace caretrack_test
