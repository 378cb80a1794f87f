// kvt-icon FOLDER SIZE...: writes the program's icon as FOLDER/<size>x<size>/apps/orvane6.png for
// each size, the layout of an icon theme, from the picture the program draws its window icon
// from. The build runs it; it needs no display.
#include "icon/ProgramIcon.h"

#include <wx/image.h>
#include <wx/init.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace {

constexpr int kLargestSize = 1024;

bool ParseSize(std::string_view text, int& size) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    return error == std::errc() && end == text.data() + text.size() && size > 0 &&
           size <= kLargestSize;
}

bool WriteIcon(const std::filesystem::path& folder, int size) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path file = folder / name / "apps" / "orvane6.png";
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    const wxImage image = ProgramIconBitmap(size).ConvertToImage();
    if (error || !image.IsOk() || !image.SaveFile(file.string(), wxBITMAP_TYPE_PNG)) {
        std::fprintf(stderr, "kvt-icon: cannot write %s\n", file.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kvt-icon FOLDER SIZE...\n");
        return 2;
    }
    const wxInitializer initializer;
    if (!initializer.IsOk()) {
        std::fprintf(stderr, "kvt-icon: wxWidgets did not start\n");
        return 1;
    }
    wxImage::AddHandler(new wxPNGHandler);
    for (int index = 2; index < argc; ++index) {
        int size = 0;
        if (!ParseSize(argv[index], size)) {
            std::fprintf(stderr, "kvt-icon: not a size from 1 to %d: %s\n", kLargestSize,
                         argv[index]);
            return 2;
        }
        if (!WriteIcon(argv[1], size)) {
            return 1;
        }
    }
    return 0;
}
