/*
 * Turns a list of forms and meanings into two texts: one line of the forms alone, and a table that
 * sets the meanings in one column. Both walk the same span in its order and build a new string.
 */
#include "SimHelp.h"

#include <cstring>

namespace kvt_sim {

namespace {

// Where a meaning starts on its line; a longer form has its meaning on the lines below.
constexpr std::size_t kMeaningColumn = 19;
constexpr std::size_t kFormIndent = 2;

} // namespace

std::string HelpForms(HelpLines lines) {
    std::string text;
    for (const HelpLine& line : lines) {
        text += (text.empty() ? "" : ", ") + std::string(line.form);
    }
    return text;
}

std::string HelpTable(HelpLines lines) {
    const std::string indent(kMeaningColumn, ' ');
    std::string text;
    for (const HelpLine& line : lines) {
        std::string form = std::string(kFormIndent, ' ') + line.form;
        // A form of up to 16 characters shares its line, as 2 + 16 is below 19; one of 17 gets its
        // own line.
        text += form.size() < kMeaningColumn ? form + std::string(kMeaningColumn - form.size(), ' ')
                                             : form + "\n" + indent;
        for (const char* meaning = line.meaning; *meaning != '\0';) {
            const char* end = std::strchr(meaning, '\n');
            const std::size_t length =
                end != nullptr ? static_cast<std::size_t>(end - meaning) : std::strlen(meaning);
            text.append(meaning, length);
            text += '\n';
            meaning += length;
            // The indent follows a line break only when more text comes, so a meaning that ends in
            // '\n' leaves no line of mere spaces.
            if (*meaning == '\n' && *++meaning != '\0') {
                text += indent;
            }
        }
    }
    return text;
}

} // namespace kvt_sim
