#include "ui/LangString.h"

#include "services/KD_Resource.h"
#include "support/GuiTest.h"

#include <memory>

// Without a working text library the user sees exactly one box, through the program's one seam
// for boxes, and the built-in texts from then on.
TEST(LangString, NoTextLibraryShowsOneBox) {
    KD_Resource missing("/nonexistent/libKVT_Resource.so");
    std::unique_ptr<LangString> texts;
    wxTEST_DIALOG(texts = std::make_unique<LangString>(&missing, "", "English"),
                  gui_test::ExpectBox("Resource Database did not initialise.", wxID_OK));
    wxString text;
    EXPECT_TRUE(texts->Get(62, text));
    EXPECT_EQ(text, "_Port not available");
}
