/*
 * Drives the proxy authentication dialog on preferences kept in a temporary folder. Each test
 * makes its own VeskUserPrefs, opens the dialog on it and sets the edits; two of them go on to end
 * it by OK or Esc. The entered name and password are then read from the dialog, and what is
 * remembered from the preferences. Destroying the preferences writes them out, which lets one test
 * search the files.
 */
#include "dialogs/ProxyAuthenticateDlg.h"

#include "base/PrefsCipher.h"
#include "base/VeskUserPrefs.h"

#include "services/files/KS_FileCipher.h"
#include "support/FileSearch.h"
#include "support/GuiTest.h"
#include "support/TempFolder.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class ProxyAuthenticateDlgTest : public testing::Test {
protected:
    // Shown modeless, so the test can drive it; OK and Cancel then hide it.
    ProxyAuthenticateDlg& Open(VeskUserPrefs& prefs) {
        m_dialog = new ProxyAuthenticateDlg(prefs);
        gui_test::ShowAndWait(*m_dialog);
        return *m_dialog;
    }
    void TearDown() override { gui_test::DeleteTestWindow(m_dialog); }

    // Made anew for each test, so no remembered user carries over.
    TempFolder m_folder;
    ProxyAuthenticateDlg* m_dialog = nullptr;
};

TEST_F(ProxyAuthenticateDlgTest, ShowsItsTextsWithEmptyEditsAndAHiddenPassword) {
    auto prefs = std::make_unique<VeskUserPrefs>(m_folder / "prefs");
    // Remembered before the dialog opens: the box must start ticked, yet the name is not filled
    // in.
    prefs->RememberProxyUser(true, "someone");
    ProxyAuthenticateDlg& dialog = Open(*prefs);
    EXPECT_EQ(dialog.GetTitle(), "_Proxy Authentication");
    EXPECT_TRUE(dialog.UserNameEdit()->IsEmpty());
    EXPECT_TRUE(dialog.PasswordEdit()->IsEmpty());
    EXPECT_TRUE(dialog.PasswordEdit()->HasFlag(wxTE_PASSWORD));
    EXPECT_FALSE(dialog.UserNameEdit()->HasFlag(wxTE_PASSWORD));
    // "remember me?" starts as the preference.
    EXPECT_TRUE(dialog.RememberBox()->GetValue());
    auto* ok = wxDynamicCast(dialog.FindWindow(wxID_OK), wxButton);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(dialog.GetDefaultItem(), ok);
    EXPECT_NE(dialog.FindWindow(wxID_CANCEL), nullptr);
    dialog.UserNameEdit()->ChangeValue("DOMAIN\\tech");
    dialog.PasswordEdit()->ChangeValue("s3cret");
    gui_test::RepaintAndWait(dialog);
    gui_test::SaveScreenshot(dialog, "ProxyAuthenticateDlg");
}

// Ticked, OK keeps the user name alone: no file the program writes holds the password.
TEST_F(ProxyAuthenticateDlgTest, RememberingKeepsTheUserNameAndNoFileHoldsThePassword) {
    auto prefs = std::make_unique<VeskUserPrefs>(m_folder / "prefs");
    ProxyAuthenticateDlg& dialog = Open(*prefs);
    EXPECT_FALSE(dialog.RememberBox()->GetValue());
    dialog.UserNameEdit()->ChangeValue("DOMAIN\\tech");
    dialog.PasswordEdit()->ChangeValue("s3cretPassw0rd");
    dialog.RememberBox()->SetValue(true);
    gui_test::SendButtonClick(*dialog.FindWindow(wxID_OK));
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(dialog.UserName(), "DOMAIN\\tech");
    EXPECT_EQ(dialog.Password(), "s3cretPassw0rd");
    EXPECT_TRUE(prefs->RememberUser());
    const std::vector<std::uint8_t> remembered = prefs->ProxyData();
    // The text is the name and a line end, with nothing where a password would follow.
    EXPECT_EQ(remembered, EncipherText("DOMAIN\\tech\n"));
    prefs.reset(); // saves both files
    // Shows that the preferences were really written; in an empty folder the searches below would
    // pass without proving anything.
    EXPECT_TRUE(AnyFileHolds(m_folder.Path(), "ProxyData"));
    EXPECT_FALSE(AnyFileHolds(m_folder.Path(), "s3cretPassw0rd"));
    // A search for the plain password would miss an enciphered one, so the bytes that name and
    // password would give together are searched for too.
    const std::vector<std::uint8_t> withPassword = EncipherText("DOMAIN\\tech\ns3cretPassw0rd");
    EXPECT_FALSE(
        AnyFileHolds(m_folder.Path(), std::string(withPassword.begin(), withPassword.end())));
}

TEST_F(ProxyAuthenticateDlgTest, NotTickedForgetsAndCancelChangesNothing) {
    auto prefs = std::make_unique<VeskUserPrefs>(m_folder / "prefs");
    prefs->RememberProxyUser(true, "someone");
    ProxyAuthenticateDlg& dialog = Open(*prefs);
    dialog.UserNameEdit()->ChangeValue("tech");
    dialog.RememberBox()->SetValue(false);
    // Esc leaves the typed name out of UserName() and the unticked box out of the preferences.
    gui_test::SendCharHook(dialog, WXK_ESCAPE);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(dialog.UserName(), "");
    EXPECT_TRUE(prefs->RememberUser());
    EXPECT_EQ(prefs->ProxyData(), EncipherText("someone\n"));

    // The same dialog is shown again with its edits and box as they were left, so OK now takes the
    // name typed before Esc and forgets the remembered user.
    dialog.Show();
    gui_test::SendButtonClick(*dialog.FindWindow(wxID_OK));
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_EQ(dialog.UserName(), "tech");
    EXPECT_FALSE(prefs->RememberUser());
    EXPECT_TRUE(prefs->ProxyData().empty());
}

} // namespace
