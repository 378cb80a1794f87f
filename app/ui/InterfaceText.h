// The interface texts as the windows show them.
#pragma once

#include <wx/string.h>

#include <cstdint>

// The interface text of the id in the current language; empty for an id the texts lack.
wxString InterfaceText(std::uint32_t id);
