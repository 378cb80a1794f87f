// The tips of the main frame's tool-bar buttons.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <optional>

// The interface text id of the button's tip; nothing for a command without a tip.
std::optional<std::uint32_t> ToolTipTextId(std::uint32_t commandId);

// The text as a tip holds it: its first 79 characters.
wxString CutToTipLength(const wxString& text);

class LangString;

// The button's tip from the texts, cut to 79 characters; empty for other commands.
wxString ToolTipText(std::uint32_t commandId, LangString& texts);
// The same from the program's texts.
wxString ToolTipText(std::uint32_t commandId);
