// A plug-in's message box on a desktop with a real window manager (openbox): a box with a short
// text and a long caption is as wide as its caption, so the title bar shows all of it.
#include "common/NativeWindows.h"
#include "common/PluginBox.h"
#include "common/PluginRow.h"

#include "shared/ScreenPixels.h"
#include "support/GuiTest.h"
#include "support/OtherWindows.h"

#include <gtest/gtest.h>

#include <wx/timer.h>

#include <optional>
#include <string>

namespace {

const PluginRow kRow{"Box Width Test", false, {}, {}, nullptr};

TEST(PluginBoxUnderAWindowManager, IsAsWideAsItsCaption) {
    const gui_test::WindowManager windowManager;
    ASSERT_TRUE(windowManager.Running()) << "openbox did not start";
    const gui_test::LetDialogsThrough boxesShown;
    for (const char* caption : {"QV2 Power Module Service Data Manager - v1.1", "Korvane"}) {
        SCOPED_TRACE(caption);
        std::optional<gui_test::OtherWindow> shown;
        // Looks from inside the box's own loop: once the window manager shows it, it is
        // measured, pictured and closed by its close box.
        wxTimer look;
        look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (const gui_test::OtherWindow& window : gui_test::StackedWindows()) {
                if (window.title == caption && window.screenRect.GetWidth() > 1) {
                    shown = window;
                    look.Stop();
                    gui_test::ReadScreen(wxRect(0, 0, wxGetDisplaySize().x, wxGetDisplaySize().y))
                        .SaveFile(std::string(KVT_TEST_SCREENS_DIR) + "/plugin-box-caption-" +
                                      std::to_string(std::string(caption).size()) + ".png",
                                  wxBITMAP_TYPE_PNG);
                    gui_test::AskToClose(window);
                    return;
                }
            }
        });
        look.Start(200);
        PluginBox(kRow, "Done.", wxString::FromUTF8(caption));
        look.Stop();
        ASSERT_TRUE(shown.has_value());
        EXPECT_GE(shown->screenRect.GetWidth(),
                  gui_test::CaptionTextWidth(wxString::FromUTF8(caption)));
        EXPECT_GE(shown->screenRect.GetWidth(), CaptionRoom(wxString::FromUTF8(caption)));
    }
}

} // namespace
