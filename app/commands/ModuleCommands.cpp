/*
 * Turns the typed texts into 16-bit numbers, has the facade change the program's modules and
 * reports the result in a box. Add and Remove share one path: parse the fields first and return on
 * a refusal before anything is touched, then lock the window's updates, call the facade, show the
 * box, unlock and rebuild the view. The parsing is static and needs no facade or window.
 */
#include "commands/ModuleCommands.h"

#include "commands/FrameView.h"

#include "facade/KI_OrvProg.h"

#include <wx/defs.h>

namespace {

constexpr const char* kAddCaption = "Add Module Succeeded";
constexpr const char* kAddErrorCaption = "Add Module Error";
constexpr const char* kRemoveCaption = "Remove Module Succeeded";
constexpr const char* kRemoveErrorCaption = "Remove Module Error";
constexpr const char* kAddedText =
    "Success, BUT:\n\nWARNING: For multi-module systems the Add Module function\n"
    "doesn't get module linkages correct. These must be entered manually.";
constexpr const char* kRemovedText =
    "Success, BUT:\n\nWARNING: For multi-module systems the Remove Module function\n"
    "doesn't correct module linkages. These must be corrected manually.";

// The value of a digit in the base, or -1.
int DigitValue(wxUniChar character, int base) {
    const wxUniChar::value_type code = character.GetValue();
    int value = -1;
    if (code >= '0' && code <= '9') {
        value = static_cast<int>(code - '0');
    } else if (code >= 'a' && code <= 'f') {
        value = static_cast<int>(code - 'a') + 10;
    } else if (code >= 'A' && code <= 'F') {
        value = static_cast<int>(code - 'A') + 10;
    }
    // A digit too large for the base counts as no digit: 'a' has the value 10, which passes in
    // base 16 but gives -1 in base 10. A character that matched no range is already -1 and stays
    // so.
    return value < base ? value : -1;
}

// Leading blanks skipped, then at most maxDigits digits of the base; the value in 16 bits.
std::optional<std::uint16_t> ReadNumber(const wxString& text, int base, std::size_t maxDigits) {
    std::size_t position = 0;
    while (position < text.length() && (text[position] == ' ' || text[position] == '\t')) {
        ++position;
    }
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; position < text.length() && digits < maxDigits; ++position, ++digits) {
        const int digit = DigitValue(text[position], base);
        if (digit < 0) {
            break;
        }
        // Masking at each step keeps the low 16 bits, so the product cannot overflow 32 bits
        // however many digits follow. Decimal "65537" goes 6, 65, 655, 6553 and wraps to 1.
        value = (value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit)) &
                0xFFFFu;
    }
    // Tells a typed zero from no number: "0" gives 0, while an empty text, blanks alone or "x1"
    // give nothing.
    if (digits == 0) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace

ModuleCommands::ModuleCommands(KI_OrvProg& facade, FrameView& view)
    : m_facade(facade), m_view(view) {}

std::optional<std::uint16_t> ModuleCommands::ReadModuleId(const wxString& text) {
    // The limit of four digits fits 16 bits exactly, so the mask drops nothing here; in "01005"
    // the last digit is left unread and the result is 0x0100.
    return ReadNumber(text, 16, 4);
}

std::optional<std::uint16_t> ModuleCommands::ReadDfvn(const wxString& text) {
    // The text's own length as the limit means that no digit is cut off.
    return ReadNumber(text, 10, text.length());
}

void ModuleCommands::RefuseField(const char* label, const wxString& caption) {
    m_view.ShowBox(wxString::Format("Please type a number into \"%s\".", label), caption,
                   wxOK | wxICON_ERROR);
}

void ModuleCommands::Add(const wxString& moduleIdText, const wxString& dfvnText) {
    const std::optional<std::uint16_t> moduleId = ReadModuleId(moduleIdText);
    if (!moduleId) {
        RefuseField(kModuleIdLabel, kAddErrorCaption);
        return;
    }
    const std::optional<std::uint16_t> dfvn = ReadDfvn(dfvnText);
    if (!dfvn) {
        RefuseField(kDfvnLabel, kAddErrorCaption);
        return;
    }
    // Both outcomes below must reach the unlocking call, since the lock holds until it is undone.
    m_view.LockUpdates(true);
    if (m_facade.AddModule(*moduleId, *dfvn)) {
        m_view.ShowBox(kAddedText, kAddCaption, wxOK | wxICON_EXCLAMATION);
    } else {
        m_view.ShowBox(wxString::Format("Failed to add module %04X at DFVN %d.\n"
                                        "Perhaps you typed in a wrong module ID or DFVN?",
                                        static_cast<unsigned>(*moduleId), static_cast<int>(*dfvn)),
                       kAddErrorCaption, wxOK | wxICON_ERROR);
    }
    m_view.LockUpdates(false);
    // The view is rebuilt after a failure too, and only once updates are unlocked.
    m_view.RefreshView();
}

void ModuleCommands::Remove(const wxString& moduleIdText) {
    const std::optional<std::uint16_t> moduleId = ReadModuleId(moduleIdText);
    if (!moduleId) {
        RefuseField(kModuleIdLabel, kRemoveErrorCaption);
        return;
    }
    m_view.LockUpdates(true);
    if (m_facade.RemoveModule(*moduleId)) {
        m_view.ShowBox(kRemovedText, kRemoveCaption, wxOK | wxICON_EXCLAMATION);
    } else {
        m_view.ShowBox(
            wxString::Format("Failed to remove module %04X.", static_cast<unsigned>(*moduleId)),
            kRemoveErrorCaption, wxOK | wxICON_ERROR);
    }
    m_view.LockUpdates(false);
    m_view.RefreshView();
}
