/*
 * Carries out the commands that build, convert and change saved programs, and the two that list
 * what can be converted or copied. Each command checks its words first and returns kWrongWords
 * before anything is started or opened. It then starts up, works on the program held by a
 * KI_OrvProg facade, and prints its results to stdout and refusals to stderr. The changing
 * commands save as their last step, to the path named for the output, so a refused change writes
 * no file. Lines such as "added" are printed before that save; only the exit code tells whether
 * the file was written.
 */
#include "ChangeCommands.h"

#include "CommandLine.h"
#include "FileCommands.h"
#include "Report.h"
#include "shared/ProgramText.h"

#include "facade/KI_OrvProg.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>

namespace {

// A decimal version number.
std::optional<std::uint16_t> ParseVersion(const std::string& text) {
    // At most five digits are let through, so strtoul can't overflow and the range test below is
    // enough: 65535 passes, 65536 does not. Signs and blanks, which strtoul would accept, are
    // refused here.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    return value > 0xFFFF ? std::nullopt : std::optional<std::uint16_t>(value);
}

// "0xMMMM:REST": the module ID and the rest.
bool SplitModuleWord(const std::string& word, std::uint16_t& moduleId, std::string& rest) {
    // The split is at the first colon, so the rest may hold further colons. It may also be empty,
    // which the callers have to refuse themselves. On failure neither output is touched.
    const std::size_t colon = word.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    const std::optional<std::uint16_t> parsed = ParseWord(word.substr(0, colon));
    if (!parsed) {
        return false;
    }
    moduleId = *parsed;
    rest = word.substr(colon + 1);
    return true;
}

// Every command here changes a saved program: the start-up, then the program opened.
bool StartUpAndOpen(const StartupOptions& startup, KI_OrvProg& facade, const std::string& path) {
    // The order matters: when the start-up fails, the file is not opened.
    return StartUp(startup) && OpenFile(facade, path, false);
}

// Prints the facade's own error when saving fails, so callers only turn the result into an exit
// code.
bool Save(KI_OrvProg& facade, const std::string& path) {
    if (!facade.Save(path.c_str())) {
        PrintError(facade);
        return false;
    }
    return true;
}

// Prints one line for each record: the kind, the module, its current name, then the possible
// targets after the arrow. A record without targets ends at the arrow.
void PrintOffers(const char* kind, const std::vector<ConversionInfoStruct>& infos) {
    for (const ConversionInfoStruct& info : infos) {
        std::printf("%s %s %s ->", kind, QuoteText(info.moduleName).c_str(),
                    QuoteText(info.currentName).c_str());
        for (const ConversionStrings& target : info.targets) {
            std::printf(" %s", QuoteText(target.name).c_str());
        }
        std::printf("\n");
    }
}

// Lists the values a conversion could not carry over, indented below the "result" line. It reads
// what the facade kept from the conversion just tried, so it has to follow that call directly. The
// three names are filled by the call but not printed.
void PrintFailures(KI_OrvProg& facade) {
    std::string module;
    std::string from;
    std::string to;
    for (const ConversionFailureStruct& failure :
         *facade.GetConversionFailureInfo(module, from, to)) {
        std::printf("  %u %s %s %s\n", failure.issue, QuoteText(failure.paramName).c_str(),
                    QuoteText(failure.value).c_str(), QuoteText(failure.explanation).c_str());
    }
}

} // namespace

// The first operand is the file to write, the others are the modules to add, in the order given.
// With fewer than two operands there would be no module, and the words are refused.
int RunNew(const StartupOptions& startup, const std::vector<std::string>& words) {
    const CommandLine line(words, {}, {});
    if (!line.Usable() || line.Operands().size() < 2) {
        return kWrongWords;
    }
    // The modules are all read before the start-up, so a mistyped last word stops the command
    // before any module is added.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> modules;
    for (std::size_t index = 1; index < line.Operands().size(); ++index) {
        std::uint16_t moduleId = 0;
        std::string versionText;
        std::optional<std::uint16_t> version;
        // The word is split first; the version is assigned inside the condition and read only when
        // the split worked.
        if (!SplitModuleWord(line.Operands()[index], moduleId, versionText) ||
            !(version = ParseVersion(versionText))) {
            std::fprintf(stderr, "kvt-prog: %s is no 0xMMMM:VERSION\n",
                         line.Operands()[index].c_str());
            return kWrongWords;
        }
        modules.emplace_back(moduleId, *version);
    }
    if (!StartUp(startup)) {
        return kExitFailed;
    }
    KI_OrvProg facade;
    facade.ResetProgram();
    for (const auto& [moduleId, version] : modules) {
        // The first refusal ends the command without a save, even though "added" lines for earlier
        // modules may already be out.
        if (!facade.AddModule(moduleId, version)) {
            std::fprintf(stderr, "refused %s version %u\n", Hex4(moduleId).c_str(), version);
            return kExitFailed;
        }
        std::printf("added %s version %u\n", Hex4(moduleId).c_str(), version);
    }
    return Save(facade, line.Operands()[0]) ? kExitDone : kExitFailed;
}

// Only reads the program: the type conversions are listed first, then the version conversions,
// each line starting with its kind so that the output can be told apart.
int RunOffers(const StartupOptions& startup, const std::vector<std::string>& words) {
    const CommandLine line(words, {}, {});
    if (!line.Usable() || line.Operands().size() != 1) {
        return kWrongWords;
    }
    KI_OrvProg facade;
    if (!StartUpAndOpen(startup, facade, line.Operands()[0])) {
        return kExitFailed;
    }
    std::vector<ConversionInfoStruct> types;
    facade.GetTypeConversionInfo(types);
    PrintOffers("type", types);
    std::vector<ConversionInfoStruct> versions;
    facade.GetVersionConversionInfo(versions);
    PrintOffers("version", versions);
    return kExitDone;
}

// The conversion is looked up among the offers of its kind, as the conversion dialogs do: the
// current name of the module's record is the "from" text.
int RunConvert(const StartupOptions& startup, const std::vector<std::string>& words) {
    const CommandLine line(words, {"--type", "--version", "--force"}, {});
    const bool byType = line.Flag("--type");
    // The operands are the module, the target, the file to open and the file to write. Comparing
    // the two flags for equality refuses both cases that make no sense: neither given, and both
    // given.
    if (!line.Usable() || line.Operands().size() != 4 || byType == line.Flag("--version")) {
        return kWrongWords;
    }
    const std::string& module = line.Operands()[0];
    const std::string& target = line.Operands()[1];
    KI_OrvProg facade;
    if (!StartUpAndOpen(startup, facade, line.Operands()[2])) {
        return kExitFailed;
    }
    std::vector<ConversionInfoStruct> infos;
    if (byType) {
        facade.GetTypeConversionInfo(infos);
    } else {
        facade.GetVersionConversionInfo(infos);
    }
    // Stays empty when no offer names the module; the conversion is then still asked for, and its
    // result decides. If several records carry the same module name, the last one counts.
    std::string from;
    for (const ConversionInfoStruct& info : infos) {
        if (info.moduleName == module) {
            from = info.currentName;
        }
    }
    const bool force = line.Flag("--force");
    const CONVERSION_RESULT result = byType
                                         ? facade.DoTypeConversion(module, from, target, force)
                                         : facade.DoVersionConversion(module, from, target, force);
    // Printed for success and failure alike, before the exit code is chosen, so the number can be
    // read in both cases.
    std::printf("result %d\n", static_cast<int>(result));
    if (result == CONVERSION_VALUES_ISSUE) {
        PrintFailures(facade);
    }
    // Any result other than CONVERSION_DONE leaves the output file unwritten, with --force as
    // well.
    if (result != CONVERSION_DONE) {
        return kExitFailed;
    }
    return Save(facade, line.Operands()[3]) ? kExitDone : kExitFailed;
}

// Lists the copy sets by module: the key, the text and the item IDs of each. The module ID and the
// key are what RunCopy takes as 0xMMMM:KEY.
int RunCopySets(const StartupOptions& startup, const std::vector<std::string>& words) {
    const CommandLine line(words, {}, {});
    if (!line.Usable() || line.Operands().size() != 1) {
        return kWrongWords;
    }
    KI_OrvProg facade;
    if (!StartUpAndOpen(startup, facade, line.Operands()[0])) {
        return kExitFailed;
    }
    std::vector<ModuleCopySets> sets;
    // An incomplete answer is still printed as far as it goes; only the exit code reports it.
    const bool complete = facade.GetCopySets(sets);
    for (const ModuleCopySets& module : sets) {
        std::printf("module %s %s\n", Hex4(module.moduleId).c_str(),
                    QuoteText(module.moduleName).c_str());
        for (const auto& [key, copySet] : module.copySets) {
            std::printf("  %s %s", EscapeText(key).c_str(), QuoteText(copySet.text).c_str());
            for (const std::uint16_t itemId : copySet.itemIds) {
                std::printf(" %s", Hex4(itemId).c_str());
            }
            std::printf("\n");
        }
    }
    return complete ? kExitDone : kExitFailed;
}

// The chosen copy sets are the current program's (INTO's), as the copy dialog offers them.
int RunCopy(const StartupOptions& startup, const std::vector<std::string>& words) {
    const CommandLine line(words, {}, {});
    if (!line.Usable() || line.Operands().size() < 4) {
        return kWrongWords;
    }
    // Operand 0 is the file to copy from, 1 the program to open and change, 2 the file to write,
    // and those from 3 on are the copy sets. They are read before the start-up, and an empty key
    // is refused here because SplitModuleWord lets it through.
    std::vector<std::pair<std::uint16_t, std::string>> chosen;
    for (std::size_t index = 3; index < line.Operands().size(); ++index) {
        std::uint16_t moduleId = 0;
        std::string key;
        if (!SplitModuleWord(line.Operands()[index], moduleId, key) || key.empty()) {
            std::fprintf(stderr, "kvt-prog: %s is no 0xMMMM:KEY\n", line.Operands()[index].c_str());
            return kWrongWords;
        }
        chosen.emplace_back(moduleId, key);
    }
    KI_OrvProg facade;
    if (!StartUpAndOpen(startup, facade, line.Operands()[1])) {
        return kExitFailed;
    }
    std::vector<ModuleCopySets> sets;
    facade.GetCopySets(sets);
    // The item IDs are gathered by module, so several sets of one module end up in a single list.
    // Sets with the items 1, 2 and 2, 3 give 1, 2, 2, 3: repeated items are not removed.
    std::map<std::uint16_t, std::vector<std::uint16_t>> request;
    for (const auto& [moduleId, key] : chosen) {
        // Points into the sets, which must therefore not change while the loop runs. Key and
        // module ID both have to match, since another module may use the same key.
        const CopySetEntry* entry = nullptr;
        for (const ModuleCopySets& module : sets) {
            const auto found = module.copySets.find(key);
            if (module.moduleId == moduleId && found != module.copySets.end()) {
                entry = &found->second;
            }
        }
        // Each set is looked up before DoCopyItems is called, so one unknown key means that
        // nothing is copied.
        if (entry == nullptr) {
            std::fprintf(stderr, "no copy set %s %s\n", Hex4(moduleId).c_str(),
                         QuoteText(key).c_str());
            return kExitFailed;
        }
        std::vector<std::uint16_t>& items = request[moduleId];
        items.insert(items.end(), entry->itemIds.begin(), entry->itemIds.end());
    }
    if (!facade.DoCopyItems(line.Operands()[0].c_str(), request)) {
        PrintError(facade);
        return kExitFailed;
    }
    // Reported in the order of the command line, from the chosen list, as the request map is
    // sorted by module ID.
    for (const auto& [moduleId, key] : chosen) {
        std::printf("copied %s %s\n", Hex4(moduleId).c_str(), EscapeText(key).c_str());
    }
    return Save(facade, line.Operands()[2]) ? kExitDone : kExitFailed;
}

// Takes the file to open, the file to write, the module ID and a decimal version. RunNew does the
// same for a program built from nothing.
int RunAdd(const StartupOptions& startup, const std::vector<std::string>& words) {
    const CommandLine line(words, {}, {});
    if (!line.Usable() || line.Operands().size() != 4) {
        return kWrongWords;
    }
    const std::optional<std::uint16_t> moduleId = ParseWord(line.Operands()[2]);
    const std::optional<std::uint16_t> version = ParseVersion(line.Operands()[3]);
    // Both are checked before the start-up, and only after this test may they be dereferenced
    // below.
    if (!moduleId || !version) {
        return kWrongWords;
    }
    KI_OrvProg facade;
    if (!StartUpAndOpen(startup, facade, line.Operands()[0])) {
        return kExitFailed;
    }
    if (!facade.AddModule(*moduleId, *version)) {
        std::fprintf(stderr, "refused %s version %u\n", Hex4(*moduleId).c_str(), *version);
        return kExitFailed;
    }
    std::printf("added %s version %u\n", Hex4(*moduleId).c_str(), *version);
    return Save(facade, line.Operands()[1]) ? kExitDone : kExitFailed;
}

// The counterpart of RunAdd, with the same order of files; no version is given, as the module ID
// alone selects what is removed.
int RunRemove(const StartupOptions& startup, const std::vector<std::string>& words) {
    const CommandLine line(words, {}, {});
    if (!line.Usable() || line.Operands().size() != 3) {
        return kWrongWords;
    }
    const std::optional<std::uint16_t> moduleId = ParseWord(line.Operands()[2]);
    if (!moduleId) {
        return kWrongWords;
    }
    KI_OrvProg facade;
    if (!StartUpAndOpen(startup, facade, line.Operands()[0])) {
        return kExitFailed;
    }
    if (!facade.RemoveModule(*moduleId)) {
        std::fprintf(stderr, "refused %s\n", Hex4(*moduleId).c_str());
        return kExitFailed;
    }
    std::printf("removed %s\n", Hex4(*moduleId).c_str());
    return Save(facade, line.Operands()[1]) ? kExitDone : kExitFailed;
}

// The command has no word for the direction: the facade either adds or removes, and the printed
// line tells which of the two it did.
int RunZema(const StartupOptions& startup, const std::vector<std::string>& words) {
    const CommandLine line(words, {}, {});
    if (!line.Usable() || line.Operands().size() != 2) {
        return kWrongWords;
    }
    KI_OrvProg facade;
    if (!StartUpAndOpen(startup, facade, line.Operands()[0])) {
        return kExitFailed;
    }
    const KI_OrvProg::AddRemoveZEMAResult result = facade.AddRemoveZEMA();
    // Neither added nor removed counts as a failure, so the program is not saved.
    if (result == KI_OrvProg::eZEMA_NONE) {
        PrintError(facade);
        return kExitFailed;
    }
    std::printf("zema %s\n", result == KI_OrvProg::eZEMA_ADDED ? "added" : "removed");
    return Save(facade, line.Operands()[1]) ? kExitDone : kExitFailed;
}
