/*
 * Checks how the list of user interface modes is handed out: its order, its names, the position of
 * the current mode, and the empty answer after the library has shut down. The current mode belongs
 * to the KS_Security singleton that the whole process shares, so tests that change it use the
 * fixture.
 */
#include "facade/KI_UiModes.h"

#include "facade/KI_LibraryLifetime.h"

#include "services/CSingleton.h"
#include "services/KS_Security.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Puts the process's current mode back, whatever the test set.
class UiModesTest : public testing::Test {
protected:
    void SetUp() override {
        std::vector<sUIMODE_STRUCTURE> modes;
        int position = -1;
        ASSERT_TRUE(Security().GetUiModes(&modes, position));
        // The current mode is read from the list, at the position the call reports.
        m_saved = modes[static_cast<std::size_t>(position)].mode;
    }
    void TearDown() override { Security().SetUiMode(m_saved); }

    static KS_Security& Security() { return *CSingleton<KS_Security>::Instance(); }

private:
    eUIMODE m_saved = UIMODE_STANDARD;
};

TEST_F(UiModesTest, ListsTheFiveModesAndPointsAtTheCurrentOne) {
    const struct {
        eUIMODE current;
        int position;
    } cases[] = {{UIMODE_ENGINEERING, 0},
                 {UIMODE_ADVANCED, 1},
                 {UIMODE_STANDARD, 2},
                 {UIMODE_LITE, 3},
                 {UIMODE_WRITE, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        Security().SetUiMode(c.current);
        // The entry left over has to go: if the call only added to the list, the size would be 6.
        std::vector<sUIMODE_STRUCTURE> modes{{UIMODE_LITE, "left over"}};
        int position = -1;
        ASSERT_TRUE(KI_UiModes::GetUiModes(modes, position));
        ASSERT_EQ(modes.size(), 5u);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(modes[static_cast<std::size_t>(position)].mode, c.current);
    }
}

TEST_F(UiModesTest, NamesTheModes) {
    std::vector<sUIMODE_STRUCTURE> modes;
    int position = -1;
    ASSERT_TRUE(KI_UiModes::GetUiModes(modes, position));
    std::vector<std::string> names;
    for (const sUIMODE_STRUCTURE& mode : modes) {
        names.push_back(mode.name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"KVT Only", "OEM (Advanced)", "Enhanced Dealer (Std)",
                                        "Dealer (Lite)", "Factory"}));
}

// Once the library has shut down there is no current mode to tell; the library ends for good, so
// it runs in a child process.
TEST(UiModesDeathTest, AfterShutdownNoModeIsOffered) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 stands for three things at once: the call answers false, the left-over entry is
    // gone and the position went from 3 to -1.
    EXPECT_EXIT(
        {
            KI_LibraryLifetime::Shutdown();
            std::vector<sUIMODE_STRUCTURE> modes;
            modes.emplace_back(UIMODE_LITE, "left over");
            int position = 3;
            const bool offered = KI_UiModes::GetUiModes(modes, position);
            _exit(!offered && modes.empty() && position == -1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
