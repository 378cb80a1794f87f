#include "icon/ProgramIcon.h"

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/init.h>

#include <string>

namespace program_icon_test {

// wx's base and the PNG reader, without a display: the build renders the icons the same way.
class ProgramIcon : public testing::Test {
protected:
    void SetUp() override {
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
            wxImage::AddHandler(new wxPNGHandler);
        }
    }
    wxInitializer m_wx;
};

std::string InstalledIcon(int size) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    return std::string(KVT_TEST_ICON_DIR) + "/" + name + "/apps/orvane6.png";
}

// The window shows the picture the desktop menu shows, pixel for pixel.
TEST_F(ProgramIcon, TheWindowIconIsTheMenusIconAtEverySize) {
    for (int size : {16, 32, 48, 128, 256}) {
        const wxImage window = ProgramIconBitmap(size).ConvertToImage();
        wxImage menu;
        ASSERT_TRUE(menu.LoadFile(InstalledIcon(size), wxBITMAP_TYPE_PNG)) << InstalledIcon(size);
        ASSERT_EQ(window.GetSize(), wxSize(size, size));
        ASSERT_EQ(menu.GetSize(), wxSize(size, size));
        ASSERT_TRUE(window.HasAlpha() && menu.HasAlpha()) << size;
        const int bytes = size * size;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(window.GetData()), 3 * bytes),
                  std::string(reinterpret_cast<const char*>(menu.GetData()), 3 * bytes))
            << size;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(window.GetAlpha()), bytes),
                  std::string(reinterpret_cast<const char*>(menu.GetAlpha()), bytes))
            << size;
    }
}

// The picture itself: a blue tile with round corners and an amber hub in the middle.
TEST_F(ProgramIcon, IsAWheelOnABlueTile) {
    const wxImage image = ProgramIconBitmap(256).ConvertToImage();
    EXPECT_EQ(image.GetAlpha(0, 0), 0) << "a round corner";
    EXPECT_EQ(image.GetAlpha(128, 128), 255);
    EXPECT_EQ(wxColour(image.GetRed(128, 128), image.GetGreen(128, 128), image.GetBlue(128, 128)),
              wxColour(247, 181, 41));
    EXPECT_EQ(wxColour(image.GetRed(12, 128), image.GetGreen(12, 128), image.GetBlue(12, 128)),
              wxColour(24, 78, 140));
}

} // namespace program_icon_test
