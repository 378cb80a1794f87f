/*
 * Carries the options between the dialog, the preferences, the facade and the text service. The
 * mode list is read afresh on each use, so a position is valid only for the list fetched with it;
 * of the modes, only the one current at construction is kept. Mode changes, whether from the list,
 * OK or Cancel, go through one private step that sets preference and core together, while the
 * other settings change only in Accept.
 */
#include "dialogs/OptionsSettings.h"

#include "base/VeskUserPrefs.h"
#include "ui/LangString.h"

#include "facade/KI_OrvProg.h"
#include "facade/KI_UiModes.h"

OptionsSettings::OptionsSettings(KI_OrvProg& facade, VeskUserPrefs& prefs, LangString& texts)
    : m_facade(facade), m_prefs(prefs), m_texts(texts) {
    std::vector<sUIMODE_STRUCTURE> modes;
    int position = -1;
    if (KI_UiModes::GetUiModes(modes, position) && position >= 0 &&
        static_cast<std::size_t>(position) < modes.size()) {
        // Kept by its mode number rather than its position, so Cancel can restore it without
        // reading the list again. Without a valid position it stays empty, and Cancel then changes
        // nothing.
        m_modeAtOpening =
            static_cast<std::uint32_t>(modes[static_cast<std::size_t>(position)].mode);
    }
}

std::vector<std::string> OptionsSettings::Ports(std::optional<std::size_t>& selected) {
    std::vector<std::string> ports;
    m_facade.GetPortList(&ports);
    selected = PortToSelect(ports, m_prefs.comPortCurrent);
    return ports;
}

std::optional<std::size_t> OptionsSettings::PortToSelect(const std::vector<std::string>& ports,
                                                         const std::string& stored) {
    if (ports.empty()) {
        return std::nullopt;
    }
    std::size_t selected = 0;
    // There is no early exit on a match, so a later duplicate wins: for ports A, B, B and stored B
    // the result is 2; for stored C it stays 0.
    for (std::size_t index = 0; index < ports.size(); ++index) {
        if (ports[index] == stored) {
            selected = index;
        }
    }
    return selected;
}

std::vector<std::string> OptionsSettings::ModeNames(std::optional<std::size_t>& selected) const {
    std::vector<sUIMODE_STRUCTURE> modes;
    int position = -1;
    KI_UiModes::GetUiModes(modes, position);
    std::vector<std::string> names;
    for (const sUIMODE_STRUCTURE& mode : modes) {
        names.push_back(mode.name);
    }
    // Cleared first, so that a caller's old value does not survive when the position is -1 or past
    // the end.
    selected.reset();
    if (position >= 0 && static_cast<std::size_t>(position) < names.size()) {
        selected = static_cast<std::size_t>(position);
    }
    return names;
}

void OptionsSettings::ChooseMode(const std::string& displayName) {
    std::vector<sUIMODE_STRUCTURE> modes;
    int position = -1;
    KI_UiModes::GetUiModes(modes, position);
    for (const sUIMODE_STRUCTURE& mode : modes) {
        if (mode.name == displayName) {
            MakeModeCurrent(static_cast<std::uint32_t>(mode.mode));
            return;
        }
    }
}

void OptionsSettings::MakeModeCurrent(std::uint32_t mode) {
    m_prefs.userModeCurrent = mode;
    KI_UiModes::SetUiMode(static_cast<eUIMODE>(mode));
}

// An empty list leaves its setting as it was.
void OptionsSettings::Accept(const Choices& choices) {
    if (choices.port) {
        m_prefs.comPortCurrent = *choices.port;
        m_facade.SetCommPort(*choices.port);
    }
    ChooseMode(choices.modeName);
    if (choices.languageIndex) {
        m_texts.SetLanguage(*choices.languageIndex);
        m_prefs.languageName = choices.languageName;
    }
    m_prefs.performPowerCycle = choices.powerCycle;
    // The preference holds a number, so the facade gets the switch as a test for nonzero.
    m_prefs.includeTPNStrings = choices.includeTPNStrings ? 1 : 0;
    m_facade.IncludeTPNStringsInTransfers(m_prefs.includeTPNStrings != 0);
}

void OptionsSettings::Cancel() {
    if (m_modeAtOpening) {
        MakeModeCurrent(*m_modeAtOpening);
    }
}

bool OptionsSettings::PowerCycle() const {
    return m_prefs.performPowerCycle;
}
bool OptionsSettings::IncludeTPNStrings() const {
    return m_prefs.includeTPNStrings != 0;
}
