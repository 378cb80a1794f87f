/*
 * Checks that the program's icon exists in four sizes and that its 128-pixel picture has clear
 * corners and a solid middle, then saves that picture as a PNG.
 */
#include "icon/ProgramIcon.h"

#include <gtest/gtest.h>

#include <wx/image.h>

#include <filesystem>

TEST(ProgramIcon, DrawnInEverySizeWithTransparentCornersAndSavedAsAPicture) {
    const wxIconBundle icons = ProgramIcons();
    ASSERT_EQ(icons.GetIconCount(), 4U);
    for (int size : {16, 32, 48, 128}) {
        // Without a fallback, a missing size yields an invalid icon instead of a neighbouring size
        // that would hide the gap.
        EXPECT_TRUE(icons.GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NONE).IsOk()) << size;
    }
    const wxImage picture = ProgramIconBitmap(128).ConvertToImage();
    // Reading alpha values needs an alpha channel, so the test stops here without one.
    ASSERT_TRUE(picture.HasAlpha());
    EXPECT_EQ(picture.GetAlpha(0, 0), 0) << "the tile's corners are rounded off";
    EXPECT_EQ(picture.GetAlpha(64, 64), 255);
    EXPECT_EQ(picture.GetAlpha(10, 64), 255) << "the tile fills the picture";

    const std::filesystem::path folder = KVT_TEST_SCREENS_DIR;
    // SaveFile does not create missing folders.
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(picture.SaveFile((folder / "ProgramIcon.png").string(), wxBITMAP_TYPE_PNG));
}
