/*
 * Lists the ports, and shows, edits and compares program files without a connected system. Each
 * command checks its words first, then starts up, and only then makes a facade. Show, set and diff
 * all work on the lines DescribeProgram gives: show prints their text, set finds in them the
 * display that takes an edit, and diff pairs them by key. Set writes its output file only when
 * every change was taken.
 */
#include "FileCommands.h"

#include "CommandLine.h"
#include "Report.h"
#include "shared/ProgramText.h"

#include "facade/KI_OrvProg.h"
#include "model/params/KM_ParamDisplayABC.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

bool OpenFile(KI_OrvProg& facade, const std::string& path, bool diagnostics) {
    const bool opened =
        diagnostics ? facade.OpenDiagnostic(path.c_str()) : facade.Open(path.c_str());
    if (!opened) {
        PrintError(facade);
    }
    return opened;
}

std::optional<std::uint16_t> ParseWord(const std::string& text) {
    // Six characters are enough for "0x" and four digits, and keep the number far below overflow.
    // The length alone is not enough: "12345" passes it but is above 0xFFFF. Signs and spaces are
    // looked for because strtoul would accept them in front, turning "-1" into a huge value.
    if (text.empty() || text.size() > 6) {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0' || value > 0xFFFF || text.find_first_of("+- ") != std::string::npos) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::string Hex4(std::uint16_t number) {
    // Six characters and the terminator fit in the eight bytes; 26 gives "0x001A".
    char text[8];
    std::snprintf(text, sizeof text, "0x%04" PRIX16, number);
    return text;
}

namespace {

void PrintLines(const std::vector<ProgramLine>& lines) {
    for (const ProgramLine& line : lines) {
        std::printf("%s\n", line.text.c_str());
    }
}

// "0xMMMM:0xIIII=TEXT" (the "0x" may be left out).
struct Assignment {
    std::uint16_t moduleId = 0;
    std::uint16_t itemId = 0;
    std::string text;
};

std::optional<Assignment> ParseAssignment(const std::string& word) {
    // Only the first colon and the first equals sign divide the word, so the text may hold both.
    // In "12:0034=a=b" the colon is at 2 and the equals sign at 7, which gives module 0x0012, item
    // 0x0034 and the text "a=b". An empty text is accepted, an empty number is not.
    const std::size_t colon = word.find(':');
    const std::size_t equals = word.find('=');
    if (colon == std::string::npos || equals == std::string::npos || equals < colon) {
        return std::nullopt;
    }
    const std::optional<std::uint16_t> moduleId = ParseWord(word.substr(0, colon));
    const std::optional<std::uint16_t> itemId =
        ParseWord(word.substr(colon + 1, equals - colon - 1));
    if (!moduleId || !itemId) {
        return std::nullopt;
    }
    return Assignment{*moduleId, *itemId, word.substr(equals + 1)};
}

// The display the tables show at the module's header for the item; null when they show none.
KM_ParamDisplayABC* ShownDisplay(KI_OrvProg& facade, const Assignment& assignment) {
    // The program is described anew for each lookup, so the lines reflect the edits made before
    // it. The first matching line wins.
    for (const ProgramLine& line : DescribeProgram(facade, false)) {
        if (line.kind == ProgramLine::Kind::Place && line.moduleId == assignment.moduleId &&
            line.itemId == assignment.itemId) {
            // The lines are gone when this returns, but the callers go on using the display, so a
            // line may only point to a display that something else keeps alive.
            return line.display;
        }
    }
    return nullptr;
}

// The words a refusal line ends with: why the display did not take the text.
std::string RefusalWords(KM_Entry entry, KM_ParamDisplayABC& display) {
    // There is no default case, so a compiler can point out a new KM_Entry value that has no words
    // yet.
    switch (entry) {
    case KM_Entry::NotEditable:
        return "not changeable in this mode";
    case KM_Entry::NotAValue:
        return "not a value the display takes";
    case KM_Entry::OutsideLimits: {
        KM_LimitTexts limits;
        return display.GetLimits(limits)
                   ? "outside its limits " + limits.lower + " to " + limits.upper
                   : "outside its limits";
    }
    case KM_Entry::Taken:
    case KM_Entry::NotWritten:
        break;
    }
    return "not taken by the parameter";
}

// A table cell's edit: only a display that the tables show and that may be edited takes it.
// Empty when taken, else the words of the refusal.
std::string SetThroughDisplay(KI_OrvProg& facade, const Assignment& assignment) {
    KM_ParamDisplayABC* display = ShownDisplay(facade, assignment);
    if (display == nullptr) {
        return "not shown in the tables";
    }
    const KM_Entry entry = display->Enter(assignment.text);
    return entry == KM_Entry::Taken ? std::string() : RefusalWords(entry, *display);
}

// The value a taken change left, read once the program is saved: the save clears every change
// mark and the file keeps none, so the line is the one "show" prints for the saved file.
void PrintSaved(KI_OrvProg& facade, const Assignment& assignment) {
    std::string value;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    KM_ParamDisplayABC* display = ShownDisplay(facade, assignment);
    // With no display, or a value that cannot be read, the line ends in "? 0", so each assignment
    // still gets its line.
    const bool readable = display != nullptr && display->GetValue(value, indicator);
    std::printf("set %s %s %s %d\n", Hex4(assignment.moduleId).c_str(),
                Hex4(assignment.itemId).c_str(), readable ? QuoteText(value).c_str() : "?",
                readable ? static_cast<int>(indicator) : 0);
}

// Ties an option to its word in the refusal line and to the facade method that sets it. RunSet
// takes its list of known options from the same table, so a new row is enough to add a
// description.
struct DescriptionOption {
    const char* option;
    const char* word;
    bool (KI_OrvProg::*set)(const std::string&);
};

const std::vector<DescriptionOption>& DescriptionOptions() {
    static const std::vector<DescriptionOption> options = {
        {"--lite", "lite", &KI_OrvProg::SetLiteProgDescription},
        {"--std", "std", &KI_OrvProg::SetStdProgDescription},
        {"--adv", "adv", &KI_OrvProg::SetAdvProgDescription},
        {"--designer", "designer", &KI_OrvProg::SetDesignerProgDescription},
        {"--id", "id", &KI_OrvProg::SetProgramID},
    };
    return options;
}

// Applies every description option; false when one was refused (each refusal on stderr).
bool SetDescriptions(KI_OrvProg& facade, const CommandLine& line) {
    // A refusal does not end the loop, so one run tells all of them. An option given with an empty
    // value still reaches its setter; only one that was not given is skipped. The setters run in
    // table order, not in the order of the command line.
    bool allTaken = true;
    for (const DescriptionOption& option : DescriptionOptions()) {
        std::string text;
        if (line.Value(option.option, text) && !(facade.*option.set)(text)) {
            std::fprintf(stderr, "refused description %s %s\n", option.word,
                         QuoteText(text).c_str());
            allTaken = false;
        }
    }
    return allTaken;
}

// The compared lines of a program by their keys, in the order "show" prints them.
struct KeyedLines {
    // Both members point into the vector given to Keyed, which must outlive them and stay
    // unchanged.
    std::vector<const ProgramLine*> order;
    std::map<std::string, const ProgramLine*> byKey;
};

KeyedLines Keyed(const std::vector<ProgramLine>& lines) {
    KeyedLines keyed;
    for (const ProgramLine& line : lines) {
        // Lines without a key are left out of the comparison. When a key comes twice, emplace
        // keeps the first line and the later one is not compared.
        if (!line.key.empty() && keyed.byKey.emplace(line.key, &line).second) {
            keyed.order.push_back(&line);
        }
    }
    return keyed;
}

// Prints what differs between the two programs' lines; true when anything does.
bool PrintDifferences(const std::vector<ProgramLine>& first,
                      const std::vector<ProgramLine>& second) {
    // The first pass tells what the second program lacks or has changed, in the first program's
    // order; the second pass adds what only the second program has. Additions therefore come last,
    // wherever they stand in the second program.
    const KeyedLines a = Keyed(first);
    const KeyedLines b = Keyed(second);
    bool different = false;
    for (const ProgramLine* line : a.order) {
        const auto other = b.byKey.find(line->key);
        if (other == b.byKey.end()) {
            std::printf("< %s\n", line->text.c_str());
            different = true;
        } else if (line->kind == ProgramLine::Kind::Place) {
            // A place is compared by its value alone and told on one line, such as "~ ... 10 ->
            // 12"; other lines are compared by their whole text and told as a "<" and ">" pair.
            if (line->value != other->second->value) {
                std::printf("~ %s %s %s %s -> %s\n", Hex4(line->moduleId).c_str(),
                            Hex4(line->itemId).c_str(), line->quotedName.c_str(),
                            line->value.c_str(), other->second->value.c_str());
                different = true;
            }
        } else if (line->text != other->second->text) {
            std::printf("< %s\n> %s\n", line->text.c_str(), other->second->text.c_str());
            different = true;
        }
    }
    for (const ProgramLine* line : b.order) {
        // Keys found in both programs were dealt with in the first pass, so only new ones are
        // printed here.
        if (a.byKey.count(line->key) == 0) {
            std::printf("> %s\n", line->text.c_str());
            different = true;
        }
    }
    return different;
}

} // namespace

int RunPorts(const StartupOptions& startup, const std::vector<std::string>& words) {
    if (!words.empty()) {
        return kWrongWords;
    }
    if (!StartUp(startup)) {
        return kExitFailed;
    }
    KI_OrvProg facade;
    std::vector<std::string> ports;
    facade.GetPortList(&ports);
    // With no ports nothing is printed, and the command still succeeds.
    for (const std::string& port : ports) {
        std::printf("%s\n", port.c_str());
    }
    return kExitDone;
}

int RunShow(const StartupOptions& startup, const std::vector<std::string>& words) {
    const CommandLine line(words, {"--diag"}, {});
    if (!line.Usable() || line.Operands().size() != 1) {
        return kWrongWords;
    }
    if (!StartUp(startup)) {
        return kExitFailed;
    }
    KI_OrvProg facade;
    const bool diagnostics = line.Flag("--diag");
    if (!OpenFile(facade, line.Operands()[0], diagnostics)) {
        return kExitFailed;
    }
    PrintLines(DescribeProgram(facade, diagnostics));
    return kExitDone;
}

int RunSet(const StartupOptions& startup, const std::vector<std::string>& words) {
    std::set<std::string> valueOptions;
    for (const DescriptionOption& option : DescriptionOptions()) {
        valueOptions.insert(option.option);
    }
    const CommandLine line(words, {}, valueOptions);
    // The first operand is the file to open, the second the file to save, and the rest are
    // assignments. There may be none, so a run can change descriptions only.
    if (!line.Usable() || line.Operands().size() < 2) {
        return kWrongWords;
    }
    // All assignments are parsed before start-up, so a malformed one ends the command before the
    // program is opened or changed.
    std::vector<Assignment> assignments;
    for (std::size_t index = 2; index < line.Operands().size(); ++index) {
        const std::optional<Assignment> assignment = ParseAssignment(line.Operands()[index]);
        if (!assignment) {
            std::fprintf(stderr, "kvt-prog: %s is no 0xMMMM:0xIIII=TEXT\n",
                         line.Operands()[index].c_str());
            return kWrongWords;
        }
        assignments.push_back(*assignment);
    }
    if (!StartUp(startup)) {
        return kExitFailed;
    }
    KI_OrvProg facade;
    if (!OpenFile(facade, line.Operands()[0], false)) {
        return kExitFailed;
    }
    bool allTaken = SetDescriptions(facade, line);
    // Assignments are applied in the order given, and go on after a refusal so that each refused
    // one is told.
    for (const Assignment& assignment : assignments) {
        const std::string refusal = SetThroughDisplay(facade, assignment);
        if (!refusal.empty()) {
            std::fprintf(stderr, "refused %s %s %s: %s\n", Hex4(assignment.moduleId).c_str(),
                         Hex4(assignment.itemId).c_str(), QuoteText(assignment.text).c_str(),
                         refusal.c_str());
            allTaken = false;
        }
    }
    // One refusal is enough to leave the output file unwritten; the changes already taken exist
    // only in this facade and go with it.
    if (!allTaken) {
        return kExitFailed;
    }
    if (!facade.Save(line.Operands()[1].c_str())) {
        PrintError(facade);
        return kExitFailed;
    }
    for (const Assignment& assignment : assignments) {
        PrintSaved(facade, assignment);
    }
    return kExitDone;
}

int RunDiff(const StartupOptions& startup, const std::vector<std::string>& words) {
    // Diff has its own statuses, because kExitFailed is 1 and would make a file that cannot be
    // opened look like a difference.
    constexpr int kSame = 0;
    constexpr int kDifferent = 1;
    constexpr int kTrouble = 2;
    const CommandLine line(words, {"--diag"}, {});
    if (!line.Usable() || line.Operands().size() != 2) {
        return kWrongWords;
    }
    if (!StartUp(startup)) {
        return kTrouble;
    }
    const bool diagnostics = line.Flag("--diag");
    // Each file gets its own facade, since both programs must be open while their lines are
    // compared.
    KI_OrvProg first;
    KI_OrvProg second;
    if (!OpenFile(first, line.Operands()[0], diagnostics) ||
        !OpenFile(second, line.Operands()[1], diagnostics)) {
        return kTrouble;
    }
    // Both lists of lines live until the whole expression is done, which keeps the pointers
    // PrintDifferences collects valid.
    return PrintDifferences(DescribeProgram(first, diagnostics),
                            DescribeProgram(second, diagnostics))
               ? kDifferent
               : kSame;
}
