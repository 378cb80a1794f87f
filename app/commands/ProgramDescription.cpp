/*
 * Keeps a copy of the program's identifier and descriptions, so that the dialog reads texts
 * without asking the facade again. The constructor fills the copy once, limited to the levels the
 * mode may read; later writes go to the facade first and then into the copy, keeping the two in
 * step. The level numbers select the facade's getter or setter.
 */
#include "commands/ProgramDescription.h"

#include "ui/InterfaceTextIds.h"

#include "facade/KI_OrvProg.h"

#include <memory>

namespace {

// The facade hands out every byte of the parameter; the text ends at its first zero byte, so
// that an edit holding the same text compares equal.
std::string TextOf(const std::string& bytes) {
    // Without a zero byte, find gives npos and substr returns the whole text.
    return bytes.substr(0, bytes.find('\0'));
}

std::unique_ptr<std::string> Read(const KI_OrvProg& facade, int level) {
    switch (level) {
    case ProgramDescription::kEngineering:
        return facade.GetDesignerProgDescription();
    case ProgramDescription::kAdvanced:
        return facade.GetAdvProgDescription();
    case ProgramDescription::kStandard:
        return facade.GetStdProgDescription();
    default:
        return facade.GetLiteProgDescription();
    }
}

void Store(KI_OrvProg& facade, int level, const std::string& text) {
    switch (level) {
    case ProgramDescription::kEngineering:
        facade.SetDesignerProgDescription(text);
        break;
    case ProgramDescription::kAdvanced:
        facade.SetAdvProgDescription(text);
        break;
    case ProgramDescription::kStandard:
        facade.SetStdProgDescription(text);
        break;
    default:
        facade.SetLiteProgDescription(text);
        break;
    }
}

} // namespace

std::vector<int> ProgramDescription::LevelsOfMode(int mode) {
    // Lower numbers see more: mode 2 gives levels 2, 3 and 4, while 4 or any number outside 1 to 3
    // gives Lite alone.
    const int first = mode >= kEngineering && mode <= kStandard ? mode : kLite;
    std::vector<int> levels;
    for (int level = first; level <= kLite; ++level) {
        levels.push_back(level);
    }
    return levels;
}

std::uint32_t ProgramDescription::LevelText(int level) {
    switch (Normalised(level)) {
    case kEngineering:
        return text_ids::kEngineeringLevel;
    case kAdvanced:
        return text_ids::kAdvancedLevel;
    case kStandard:
        return text_ids::kStandardLevel;
    default:
        return text_ids::kLiteLevel;
    }
}

int ProgramDescription::Normalised(int level) {
    return level >= kEngineering && level <= kStandard ? level : kLite;
}

ProgramDescription::ProgramDescription(KI_OrvProg* facade, int mode) : m_facade(facade) {
    if (m_facade == nullptr) {
        return;
    }
    if (std::unique_ptr<std::string> id = m_facade->GetProgramID()) {
        m_programId = TextOf(*id);
    }
    for (int level : LevelsOfMode(mode)) {
        // A level for which the facade returns null enters neither the map nor the list, so
        // Levels() offers only descriptions that were read.
        if (std::unique_ptr<std::string> text = Read(*m_facade, level)) {
            m_texts[level] = TextOf(*text);
            m_levels.push_back(level);
        }
    }
    // Must follow the loop, which fills the map. The identifier has to have been read as well.
    m_idWritable =
        m_programId && (mode == kEngineering || mode == kAdvanced) && m_texts.count(kAdvanced) != 0;
}

const std::string& ProgramDescription::Text(int level) const {
    // Static because the method returns a reference, which must outlive the call.
    static const std::string kNone;
    const auto found = m_texts.find(Normalised(level));
    return found != m_texts.end() ? found->second : kNone;
}

void ProgramDescription::Write(int level, const std::string& text) {
    if (m_facade == nullptr) {
        return;
    }
    // Normalising for both the setter and the map key keeps them on the same level: 0 or 7 writes
    // Lite and is stored under 4.
    Store(*m_facade, Normalised(level), text);
    m_texts[Normalised(level)] = text;
}

void ProgramDescription::WriteProgramId(const std::string& text) {
    // Where no identifier was read, nothing is written and the copy stays empty.
    if (m_facade != nullptr && m_programId) {
        m_facade->SetProgramID(text);
        m_programId = text;
    }
}
