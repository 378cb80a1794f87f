// The Add Module and Remove Module commands: they read the texts their dialogs collected, change
// the loaded program's modules through the facade and say how it went in a box.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <optional>

class FrameView;
class KI_OrvProg;

class ModuleCommands {
public:
    // The labels of the dialogs' edits, which a refusal names.
    static constexpr const char* kModuleIdLabel = "Module ID (hex e.g. 0100)";
    static constexpr const char* kDfvnLabel = "DFVN (decimal)";

    ModuleCommands(KI_OrvProg& facade, FrameView& view);

    // Leading blanks skipped, then up to four hexadecimal digits (reading stops at the first
    // character that is not one); nothing when no digit comes first.
    static std::optional<std::uint16_t> ReadModuleId(const wxString& text);
    // Leading blanks skipped, then decimal digits, kept to 16 bits; nothing when no digit
    // comes first.
    static std::optional<std::uint16_t> ReadDfvn(const wxString& text);

    // A text without a number is refused with a box naming its field, and nothing is changed;
    // otherwise the facade's answer is shown and the view rebuilt.
    void Add(const wxString& moduleIdText, const wxString& dfvnText);
    void Remove(const wxString& moduleIdText);

private:
    void RefuseField(const char* label, const wxString& caption);

    KI_OrvProg& m_facade;
    FrameView& m_view;
};
