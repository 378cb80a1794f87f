// What kvt-prog prints of a program: the escaped texts and the lines of "show", each kept with
// the key by which "diff" pairs it with the other file's line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class KI_OrvProg;
class KM_ParamDisplayABC;

// The text with '"' and '\' escaped by '\', and bytes below 0x20 and 0x7F as \xNN.
std::string EscapeText(std::string_view text);
// The escaped text between double quotes.
std::string QuoteText(std::string_view text);

struct ProgramLine {
    enum class Kind { Program, Description, Module, Header, Group, Place };
    Kind kind = Kind::Program;
    // What pairs the line with the other program's: the first words, the module ID, or the
    // header's module and the item ID. Empty for lines that are not compared.
    std::string key;
    std::string text;
    // A place's parts, for the changed-value line of "diff".
    std::uint16_t moduleId = 0;
    std::uint16_t itemId = 0;
    std::string quotedName;
    std::string value; // quoted, or ? when unreadable
    KM_ParamDisplayABC* display = nullptr;
};

// Every "show" line of the facade's current program, the diagnostic tables with diagnostics.
std::vector<ProgramLine> DescribeProgram(KI_OrvProg& facade, bool diagnostics);
