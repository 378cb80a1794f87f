// What the options dialog decides, without its window: the port it selects, the mode it makes
// current at once and puts back on Cancel, and what OK keeps.
#include "dialogs/OptionsSettings.h"

#include "base/VeskUserPrefs.h"
#include "ui/CurrentMode.h"
#include "ui/LangString.h"

#include "facade/KI_OrvProg.h"
#include "facade/KI_UiModes.h"
#include "support/TempFolder.h"
#include "support/UiModeScope.h"

#include <gtest/gtest.h>

namespace options_settings_test {
namespace {

eUIMODE CurrentMode() {
    return CurrentUiMode().value().mode;
}

std::string NameOf(eUIMODE mode) {
    std::vector<sUIMODE_STRUCTURE> modes;
    int position = -1;
    KI_UiModes::GetUiModes(modes, position);
    for (const sUIMODE_STRUCTURE& offered : modes) {
        if (offered.mode == mode) {
            return offered.name;
        }
    }
    ADD_FAILURE() << "mode " << mode << " is not offered";
    return {};
}

TEST(OptionsSettings, ThePortSelectedIsTheLastEqualToTheStoredOneElseTheFirst) {
    const struct {
        std::vector<std::string> ports;
        std::string stored;
        std::optional<std::size_t> selected;
    } cases[] = {
        {{}, "COM1", std::nullopt},
        {{"COM1", "COM2"}, "COM2", 1},
        {{"COM1", "COM2"}, "COM3", 0},
        {{"COM1", "COM2"}, "", 0},
        // Equal exactly: letter case and blanks count.
        {{"COM1", "COM2"}, "com2", 0},
        {{"COM1", "COM2"}, "COM2 ", 0},
        {{"/dev/ttyUSB0", "COM2", "/dev/ttyUSB0"}, "/dev/ttyUSB0", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OptionsSettings::PortToSelect(c.ports, c.stored), c.selected)
            << "stored \"" << c.stored << "\" among " << c.ports.size();
    }
}

// Preferences of a folder of the test's own; a text service without a text library (the
// settings hand it only a language chosen on OK); the standard mode current at the start.
class OptionsSettingsTest : public testing::Test {
protected:
    UiModeScope m_standard{UIMODE_STANDARD};
    TempFolder m_folder;
    VeskUserPrefs m_prefs{m_folder / "prefs"};
    KI_OrvProg m_facade;
    LangString m_texts{nullptr, m_folder.Path().string(), "English", [](const wxString&) {}};
};

TEST_F(OptionsSettingsTest, AModeChosenIsCurrentAtOnceAndCancelPutsBackTheOneOfTheOpening) {
    OptionsSettings settings(m_facade, m_prefs, m_texts);
    std::optional<std::size_t> selected;
    const std::vector<std::string> names = settings.ModeNames(selected);
    ASSERT_TRUE(selected.has_value());
    EXPECT_EQ(names.at(*selected), NameOf(UIMODE_STANDARD));

    settings.ChooseMode(NameOf(UIMODE_ENGINEERING));
    EXPECT_EQ(CurrentMode(), UIMODE_ENGINEERING);
    EXPECT_EQ(m_prefs.userModeCurrent, static_cast<std::uint32_t>(UIMODE_ENGINEERING));
    EXPECT_EQ(settings.ModeNames(selected).at(selected.value()), NameOf(UIMODE_ENGINEERING));

    settings.ChooseMode("No such mode");
    EXPECT_EQ(CurrentMode(), UIMODE_ENGINEERING) << "an unknown name changes nothing";

    settings.Cancel();
    EXPECT_EQ(CurrentMode(), UIMODE_STANDARD);
    EXPECT_EQ(m_prefs.userModeCurrent, static_cast<std::uint32_t>(UIMODE_STANDARD));
}

// A list that offered nothing (no port, no language) leaves its setting; the mode and the two
// switches are kept.
TEST_F(OptionsSettingsTest, OkKeepsTheModeAndTheSwitchesAndAnEmptyListLeavesItsSetting) {
    m_prefs.comPortCurrent = "COM7";
    m_prefs.languageName = "Deutsch";
    m_prefs.performPowerCycle = false;
    m_prefs.includeTPNStrings = 0;
    OptionsSettings settings(m_facade, m_prefs, m_texts);
    OptionsSettings::Choices choices;
    choices.modeName = NameOf(UIMODE_LITE);
    choices.languageName = "English";
    choices.powerCycle = true;
    choices.includeTPNStrings = true;
    settings.Accept(choices);

    EXPECT_EQ(m_prefs.comPortCurrent, "COM7");
    EXPECT_EQ(m_prefs.languageName, "Deutsch");
    EXPECT_EQ(CurrentMode(), UIMODE_LITE);
    EXPECT_EQ(m_prefs.userModeCurrent, static_cast<std::uint32_t>(UIMODE_LITE));
    EXPECT_TRUE(m_prefs.performPowerCycle);
    EXPECT_NE(m_prefs.includeTPNStrings, 0u);
    EXPECT_TRUE(settings.PowerCycle());
    EXPECT_TRUE(settings.IncludeTPNStrings());

    // The switches follow the choice off as well as on.
    choices.powerCycle = false;
    choices.includeTPNStrings = false;
    settings.Accept(choices);
    EXPECT_FALSE(settings.PowerCycle());
    EXPECT_FALSE(settings.IncludeTPNStrings());
}

} // namespace
} // namespace options_settings_test
