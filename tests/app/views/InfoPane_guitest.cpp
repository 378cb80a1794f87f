#include "views/InfoPane.h"

#include "SpeedDisplay.h"
#include "services/KP_Errors.h"
#include "support/GuiTest.h"

#include <wx/frame.h>
#include <wx/html/htmlcell.h>

#include <memory>
#include <string>

namespace {

// The first piece of text that carries a link, or null.
const wxHtmlCell* FirstLinkCell(const wxHtmlCell* cell) {
    for (; cell != nullptr; cell = cell->GetNext()) {
        if (cell->GetFirstChild() == nullptr && cell->GetLink() != nullptr) {
            return cell;
        }
        if (const wxHtmlCell* found = FirstLinkCell(cell->GetFirstChild())) {
            return found;
        }
    }
    return nullptr;
}

// A press and release of the left button at the window position, as the pane receives them.
void ClickAt(wxWindow& window, const wxPoint& at) {
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent click(type);
        click.SetPosition(at);
        click.m_leftDown = type == wxEVT_LEFT_DOWN;
        click.SetEventObject(&window);
        window.ProcessWindowEvent(click);
    }
}

std::string Utf8(const wxString& text) {
    return text.utf8_string();
}

} // namespace

// The pane alone in a plain frame, as the main window's lower pane would be.
class InfoPaneTest : public testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "Information pane");
        pane = new InfoPane(m_frame);
        m_frame->SetClientSize(m_frame->FromDIP(wxSize(560, 180)));
        gui_test::ShowAndWait(*m_frame);
    }
    void TearDown() override { gui_test::DeleteTestWindow(m_frame); }

    void Screenshot(const std::string& state) {
        gui_test::RepaintAndWait(*pane);
        gui_test::SaveScreenshot(*m_frame, "InfoPane_" + state);
    }

    // Clicks the page's one link; false when the page shows none.
    bool ClickTheLink() {
        const wxHtmlCell* link = FirstLinkCell(pane->GetInternalRepresentation());
        if (link == nullptr) {
            return false;
        }
        const wxPoint middle =
            link->GetAbsPos() + wxPoint(link->GetWidth() / 2, link->GetHeight() / 2);
        ClickAt(*pane, pane->CalcScrolledPosition(middle));
        return true;
    }

    // What the view shows, as text; a page's closing line feed shows as a trailing blank.
    std::string Shown() { return Utf8(pane->ToText().Trim()); }

    InfoPane* pane = nullptr;

private:
    wxFrame* m_frame = nullptr;
};

TEST_F(InfoPaneTest, BlankAndInformationPagesShowTheirTextLiterally) {
    pane->ShowBlank();
    EXPECT_EQ(Utf8(pane->Page()), "<HTML></HTML>");
    EXPECT_EQ(Shown(), "");
    Screenshot("blank");

    pane->ShowInfo("Saved chair<1>.opr & <b>more</b>");
    EXPECT_EQ(Shown(), "Saved chair<1>.opr & <b>more</b>") << Utf8(pane->Page());
    Screenshot("info");
}

TEST_F(InfoPaneTest, ErrorContextLinkShowsThenHidesTheListOfFailedOperations) {
    KP_Errors::GetAdditionalErrorInfo();
    {
        KP_ErrorInfoScope outer("A: KP_Program::Open");
        outer.AddText("File:", "chair<&>.opr");
        { KP_ErrorInfoScope middle("B: KM_Module::Build"); }
        {
            KP_ErrorInfoScope inner("C: KM_Block::ComposeBlock");
            inner.AddInfo("Block:", 7);
            inner.AddHex("Address:", 0x1F);
        }
    }
    pane->ShowError("Cannot open chair<&>.opr");
    EXPECT_TRUE(KP_Errors::GetAdditionalErrorInfo().empty()) << "the pane took the context";

    const std::string hidden = Shown();
    EXPECT_NE(hidden.find("Cannot open chair<&>.opr"), std::string::npos) << hidden;
    EXPECT_NE(hidden.find("[Click for more information]"), std::string::npos) << hidden;
    EXPECT_EQ(hidden.find("KM_Module"), std::string::npos) << "the list starts hidden";
    Screenshot("error_hidden");

    ASSERT_TRUE(ClickTheLink());
    const std::string shown = Shown();
    const auto c = shown.find("C: KM_Block::ComposeBlock");
    const auto b = shown.find("B: KM_Module::Build");
    const auto a = shown.find("A: KP_Program::Open");
    ASSERT_NE(a, std::string::npos) << shown;
    EXPECT_LT(c, b);
    EXPECT_LT(b, a);
    EXPECT_NE(shown.find("Address: 0x001F"), std::string::npos) << shown;
    EXPECT_NE(shown.find("File: chair<&>.opr"), std::string::npos) << shown;
    Screenshot("error_shown");

    ASSERT_TRUE(ClickTheLink());
    EXPECT_EQ(Shown(), hidden) << "the second click hides the list again";

    pane->ShowError("Read cancelled");
    EXPECT_EQ(FirstLinkCell(pane->GetInternalRepresentation()), nullptr) << "no context: no link";
    EXPECT_EQ(Shown(), "Read cancelled");
}

// A selected cell whose value lies outside its limits: the page, then the box, at every
// selection; a value within its limits shows only the page.
TEST_F(InfoPaneTest, ValueOutsideItsLimitsShowsTheBoxAtEverySelection) {
    SpeedDisplay speed;
    speed.Store(200);
    // The harness's data folder holds no text files: text 131 is the built-in one.
    const wxString box =
        "_Speed is out of range. Current value of 200 should be between 100 and 10.";
    for (int selection = 1; selection <= 2; ++selection) {
        SCOPED_TRACE(selection);
        wxTEST_DIALOG(pane->ShowParameterInfo(speed.display), gui_test::ExpectBox(box, wxID_OK));
        EXPECT_NE(Shown().find("Speed"), std::string::npos);
        EXPECT_NE(Shown().find("200"), std::string::npos);
    }
    Screenshot("parameter_outside");

    speed.Store(50);
    pane->ShowParameterInfo(speed.display);
    EXPECT_NE(Shown().find("50"), std::string::npos) << "within its limits: no box";

    pane->ShowParameterInfo(nullptr);
    EXPECT_EQ(Utf8(pane->Page()), "<HTML></HTML>");
}
