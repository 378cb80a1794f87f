/*
 * Gives the tables their colours and font. The colours start from the defaults in TableTheme, and
 * OfMode replaces only the title bar's, so an unknown mode still yields a complete theme.
 */
#include "ui/TableTheme.h"

#include "ui/CurrentMode.h"

#include <wx/fontenum.h>

namespace {

constexpr const char* kTableFace = "Verdana";
constexpr int kTableFacePoints = 10;
constexpr int kFallbackPoints = 8;

} // namespace

TableTheme TableTheme::OfMode(std::int32_t modeId) {
    TableTheme theme;
    theme.title = TitleColourOfMode(modeId);
    return theme;
}

TableTheme TableTheme::OfCurrentMode() {
    const std::optional<sUIMODE_STRUCTURE> mode = CurrentUiMode();
    return OfMode(mode ? mode->mode : 0);
}

std::uint32_t TableTheme::TitleColourOfMode(std::int32_t modeId) {
    switch (modeId) {
    case UIMODE_ENGINEERING:
        return 0x663399;
    case UIMODE_ADVANCED:
        return 0x008C4A;
    case UIMODE_STANDARD:
        return 0x955000;
    case UIMODE_WRITE:
        return 0x0088FF;
    default:
        return 0x808000;
    }
}

wxFont TableTheme::Font() {
    return ChooseFont([](const wxString& face) { return wxFontEnumerator::IsValidFacename(face); });
}

// Taking the check as a parameter lets either branch be chosen whatever faces the system has.
wxFont TableTheme::ChooseFont(const std::function<bool(const wxString&)>& faceExists) {
    if (faceExists(kTableFace)) {
        return wxFont(wxFontInfo(kTableFacePoints).FaceName(kTableFace));
    }
    return wxFont(wxFontInfo(kFallbackPoints).Family(wxFONTFAMILY_SWISS));
}

wxColour ColourFromColorRef(std::uint32_t colorRef) {
    // Red is taken from the low byte: 0x663399 gives red 0x99, green 0x33 and blue 0x66. The top
    // byte is ignored.
    return wxColour(static_cast<unsigned char>(colorRef & 0xFF),
                    static_cast<unsigned char>((colorRef >> 8) & 0xFF),
                    static_cast<unsigned char>((colorRef >> 16) & 0xFF));
}
