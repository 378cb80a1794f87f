/*
 * Checks how the current user interface mode decides which permission masks pass, and how that
 * test can be switched off. Setting a mode selects one permission bit, and a mask passes when it
 * contains that bit. Masks are spelled as letters here, and probing the letters one at a time
 * shows which bit is current without reading private state. The switch-off is counted, so nested
 * users can each turn the test off and on again, by direct calls or by scope objects acting on the
 * process-wide instance.
 */
#include "services/KS_Security.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// PassingLetters reports in this order, so its result can be compared directly with this string
// when every letter passes.
constexpr const char kAllLetters[] = "DMNSOPEFLG";

// Combines the bits of the letters: "DL" gives 0x001 | 0x080 = 0x081. An empty string gives 0, and
// an unknown letter adds nothing, so a mistyped letter goes unnoticed.
std::uint16_t Mask(const std::string& letters) {
    static const struct {
        char letter;
        std::uint16_t bit;
    } kLetters[] = {{'D', 0x001}, {'M', 0x002}, {'N', 0x004}, {'S', 0x008}, {'O', 0x010},
                    {'P', 0x020}, {'E', 0x040}, {'L', 0x080}, {'F', 0x100}, {'G', 0x200}};
    std::uint16_t mask = 0;
    for (char letter : letters) {
        for (const auto& known : kLetters) {
            if (known.letter == letter) {
                mask |= known.bit;
            }
        }
    }
    return mask;
}

// The letters whose single-letter mask passes the access test.
std::string PassingLetters(const KS_Security& security) {
    std::string passing;
    for (const char* letter = kAllLetters; *letter != '\0'; ++letter) {
        if (security.HasPermission(0x0100, Mask(std::string(1, *letter)))) {
            passing += *letter;
        }
    }
    return passing;
}

// Starts from -2, which is neither a list position nor the -1 reported on failure, so a call that
// leaves the position unset can be seen.
int Position(const KS_Security& security) {
    std::vector<sUIMODE_STRUCTURE> modes;
    int position = -2;
    EXPECT_TRUE(security.GetUiModes(&modes, position));
    return position;
}

TEST(Security, SetUiModeMakesTheModeClassAndBitCurrent) {
    // Modes 1 to 5 map to positions 0 to 4. The numbers 7, 0 and -1 name no offered mode and fall
    // back to the first one, with its class and its letter D.
    const struct {
        int asked;
        int position;
        KS_Security::PRIVILEGE modeClass;
        const char* letter;
    } cases[] = {
        {1, 0, KS_Security::PRIVILEGE_ENGINEERING, "D"},
        {2, 1, KS_Security::PRIVILEGE_ADVANCED, "O"},
        {3, 2, KS_Security::PRIVILEGE_STANDARD, "P"},
        {4, 3, KS_Security::PRIVILEGE_LITE, "L"},
        {5, 4, KS_Security::PRIVILEGE_WRITE, "F"},
        {7, 0, KS_Security::PRIVILEGE_ENGINEERING, "D"},
        {0, 0, KS_Security::PRIVILEGE_ENGINEERING, "D"},
        {-1, 0, KS_Security::PRIVILEGE_ENGINEERING, "D"},
    };
    for (const auto& c : cases) {
        KS_Security security;
        // Starts from another mode, so that a fallback to position 0 is told apart from a call
        // that leaves the old mode in place.
        security.SetUiMode(UIMODE_LITE);
        // Unknown numbers also return true, so the result doesn't tell the caller that the
        // fallback was taken.
        EXPECT_TRUE(security.SetUiMode(static_cast<eUIMODE>(c.asked))) << c.asked;
        EXPECT_EQ(Position(security), c.position) << c.asked;
        KS_Security::PRIVILEGE userClass{};
        KS_Security::PRIVILEGE modeClass{};
        security.GetPrivilege(userClass, modeClass);
        // The user class stays the same for each mode asked; only the mode class follows
        // SetUiMode.
        EXPECT_EQ(userClass, KS_Security::PRIVILEGE_ENGINEERING) << c.asked;
        EXPECT_EQ(modeClass, c.modeClass) << c.asked;
        EXPECT_EQ(PassingLetters(security), c.letter) << c.asked;
    }
}

TEST(Security, MasksInTheLiteMode) {
    KS_Security security;
    security.SetUiMode(UIMODE_LITE);
    // One shared bit is enough: the first mask passes through its L alone, and the same letters
    // without L fail. An empty mask shares no bit with the mode.
    const struct {
        const char* mask;
        bool passes;
    } cases[] = {{"DMNSOPELF", true}, {"DMNSOPEF", false}, {"L", true}, {"G", false}, {"", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(security.HasPermission(0, Mask(c.mask)), c.passes) << c.mask;
        // The module ID plays no part.
        EXPECT_EQ(security.HasPermission(0xFFFF, Mask(c.mask)), c.passes) << c.mask;
    }
}

// No mode bit can be found in a mask of 0, so an item without letters is closed in the five modes.
// Switching the test off skips the mask altogether, which is why 0 then passes too.
TEST(Security, AnEmptyMaskFailsInEveryModeUnlessTheTestIsOff) {
    for (int mode = 1; mode <= 5; ++mode) {
        KS_Security security;
        security.SetUiMode(static_cast<eUIMODE>(mode));
        EXPECT_FALSE(security.HasPermission(0, 0)) << mode;
        security.DisableSecurity(true);
        EXPECT_TRUE(security.HasPermission(0, 0)) << mode;
        EXPECT_EQ(PassingLetters(security), kAllLetters) << mode;
    }
}

TEST(Security, TheFiveOfferedModesInOrder) {
    KS_Security security;
    // The stale entry shows that the call replaces the contents of the vector instead of appending
    // to it.
    std::vector<sUIMODE_STRUCTURE> modes = {{UIMODE_WRITE, "stale"}};
    int position = -2;
    EXPECT_TRUE(security.GetUiModes(&modes, position));
    const struct {
        eUIMODE mode;
        const char* name;
    } expected[] = {{UIMODE_ENGINEERING, "KVT Only"},
                    {UIMODE_ADVANCED, "OEM (Advanced)"},
                    {UIMODE_STANDARD, "Enhanced Dealer (Std)"},
                    {UIMODE_LITE, "Dealer (Lite)"},
                    {UIMODE_WRITE, "Factory"}};
    // Stops the test on a wrong size, because the loop below indexes expected by the size of
    // modes.
    ASSERT_EQ(modes.size(), std::size(expected));
    for (std::size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(modes[i].mode, expected[i].mode) << i;
        EXPECT_EQ(modes[i].name, expected[i].name) << i;
    }
    // Until the program sets a mode, the standard one is current.
    EXPECT_EQ(position, 2);
    // Reset first, so that the -1 below must have been written by the failing call. Without a
    // vector the position is withheld as well.
    position = 0;
    EXPECT_FALSE(security.GetUiModes(nullptr, position));
    EXPECT_EQ(position, -1);
}

TEST(Security, SwitchingTheTestOffIsCounted) {
    KS_Security security;
    // The bit of this mode is F, so a mask of L can pass only through the switch-off.
    security.SetUiMode(UIMODE_WRITE);
    // Each step switches the test off (true) or on (false); then a mask the mode lacks passes
    // only while some switch-off is unmatched.
    const struct {
        bool disable;
        bool passes;
    } steps[] = {
        {false, false}, // an unmatched switch-on banks no credit for a later switch-off
        {true, true},   {true, true},   {false, true}, // the outer switch-off still holds
        {false, false}, {false, false}, {true, true},  {false, false},
    };
    // The count of open switch-offs runs 0, 1, 2, 1, 0, 0, 1, 0 over the steps, and L passes while
    // it is above 0. If the first step took it to -1, the second would only bring it back to 0 and
    // L would fail there.
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        security.DisableSecurity(steps[i].disable);
        EXPECT_EQ(security.HasPermission(0, Mask("L")), steps[i].passes) << "step " << i;
    }
}

TEST(Security, DisableScopesNestOnTheProcessWideObject) {
    KS_Security* security = CSingleton<KS_Security>::Instance();
    ASSERT_NE(security, nullptr);
    EXPECT_EQ(CSingleton<KS_Security>::Instance(), security);
    // The object is shared by the whole process, so this mode stays set after the test, while the
    // scopes below must restore the switch-off count.
    security->SetUiMode(UIMODE_WRITE);
    const std::uint16_t dealerOnly = Mask("L");
    {
        // The scope takes no object: its construction switches the test off on the shared
        // instance, and its destruction at the closing brace switches it on again.
        KS_Security::DisableScope outer;
        {
            KS_Security::DisableScope inner;
            EXPECT_TRUE(security->HasPermission(0, dealerOnly));
        }
        // The inner scope has ended here, but the outer one still counts, so the test must remain
        // off.
        EXPECT_TRUE(security->HasPermission(0, dealerOnly));
    }
    EXPECT_FALSE(security->HasPermission(0, dealerOnly));
}

} // namespace
