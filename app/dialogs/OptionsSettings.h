// What the options dialog reads and changes: the port, the GUI mode, the language and the two
// switches, in the preferences, the facade and the text service. The mode is applied as soon as
// it is chosen (the port list depends on it) and put back on Cancel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class KI_OrvProg;
class LangString;
class VeskUserPrefs;

class OptionsSettings {
public:
    // What OK takes from the dialog; an empty list gives no choice.
    struct Choices {
        std::optional<std::string> port;
        std::string modeName;
        std::optional<std::uint32_t> languageIndex;
        std::string languageName;
        bool powerCycle = false;
        bool includeTPNStrings = false;
    };

    // Remembers the mode current now, for Cancel.
    OptionsSettings(KI_OrvProg& facade, VeskUserPrefs& prefs, LangString& texts);

    // The ports the facade finds usable, and the one to select: the last exactly equal to the
    // stored port, else the first; nothing for an empty list.
    std::vector<std::string> Ports(std::optional<std::size_t>& selected);
    static std::optional<std::size_t> PortToSelect(const std::vector<std::string>& ports,
                                                   const std::string& stored);
    // The offered modes' display names and the current one's position.
    std::vector<std::string> ModeNames(std::optional<std::size_t>& selected) const;

    // Makes the mode of the display name current and stores it; an unknown name changes nothing.
    void ChooseMode(const std::string& displayName);
    // OK's order: port, mode, language, power cycle, TPN strings.
    void Accept(const Choices& choices);
    // Puts back the mode current at opening.
    void Cancel();

    bool PowerCycle() const;
    bool IncludeTPNStrings() const;

private:
    void MakeModeCurrent(std::uint32_t mode);

    KI_OrvProg& m_facade;
    VeskUserPrefs& m_prefs;
    LangString& m_texts;
    std::optional<std::uint32_t> m_modeAtOpening;
};
