/*
 * Turns the program behind a facade into the list of text lines that are shown and compared.
 * DescribeProgram puts the head first, then the descriptions, the modules and the display tables,
 * each appended to the same vector, so the order of its calls is the order of the output. The
 * tables are flat in the facade's list: a module header applies to the groups after it, and each
 * group yields a head line and one line for each occupied place. Texts from the program pass
 * through QuoteText, so a control byte or a quote in them cannot break a line.
 */
#include "shared/ProgramText.h"

#include "facade/KI_OrvProg.h"
#include "model/items/KM_DisplayGroup.h"
#include "model/items/KM_Module.h"
#include "model/params/KM_ParamDisplayABC.h"

#include <cinttypes>
#include <cstdio>
#include <list>
#include <memory>

namespace {

std::string Hex4(std::uint16_t number) {
    // "0xFF01" and its terminator take 7 bytes, and a 16-bit number never needs more than four
    // digits.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04" PRIX16, number);
    return text;
}

const char* YesNo(bool value) {
    return value ? "true" : "false";
}

ProgramLine ProgramHead(const KI_OrvProg& facade, const std::string& name) {
    ProgramLine line;
    line.kind = ProgramLine::Kind::Program;
    // The key leaves out the name, so the heads of two programs with different names still have
    // the same key.
    line.key = "program";
    line.text = "program " + QuoteText(name) + " standard " + YesNo(facade.IsStandardProgram()) +
                " template " + YesNo(facade.IsTemplateProgram()) + " modules " +
                std::to_string(facade.NumProgramModules());
    return line;
}

// A description up to its first zero byte; "-" when the master has no such parameter.
ProgramLine Description(const char* word, std::unique_ptr<std::string> text) {
    ProgramLine line;
    line.kind = ProgramLine::Kind::Description;
    line.key = std::string("description ") + word;
    // A missing text gives a bare - and an empty one gives "", so the two stay distinct. Without a
    // zero byte, find returns npos and substr keeps the whole text.
    line.text = line.key + " " + (text ? QuoteText(text->substr(0, text->find('\0'))) : "-");
    return line;
}

void AppendDescriptions(const KI_OrvProg& facade, std::vector<ProgramLine>& lines) {
    lines.push_back(Description("lite", facade.GetLiteProgDescription()));
    lines.push_back(Description("std", facade.GetStdProgDescription()));
    lines.push_back(Description("adv", facade.GetAdvProgDescription()));
    lines.push_back(Description("designer", facade.GetDesignerProgDescription()));
    lines.push_back(Description("id", facade.GetProgramID()));
}

void AppendModules(const KI_OrvProg& facade, std::vector<ProgramLine>& lines) {
    std::list<std::uint16_t> moduleIds;
    facade.GetSortedModIDList(moduleIds);
    for (const std::uint16_t moduleId : moduleIds) {
        std::uint16_t version = 0;
        std::uint16_t type = 0;
        if (!facade.GetModuleVersionAndType(moduleId, version, type)) {
            continue; // the 0 that stands for a missing master
        }
        ProgramLine line;
        line.kind = ProgramLine::Kind::Module;
        // Only the ID goes into the key; a module whose version or type differs between two
        // programs keeps the same key and differs in its text.
        line.key = "module " + Hex4(moduleId);
        line.text = line.key + " version " + std::to_string(version) + " type " +
                    std::to_string(type) + " " + QuoteText(facade.GetDBName(moduleId));
        lines.push_back(line);
    }
}

ProgramLine PlaceLine(std::uint16_t headerModule, int row, int column,
                      KM_ParamDisplayABC& display) {
    ProgramLine line;
    line.kind = ProgramLine::Kind::Place;
    line.moduleId = headerModule;
    line.itemId = display.GetID();
    // The line keeps the address and does not own the display, so this pointer may be used only
    // while the program's display object exists.
    line.display = &display;
    line.key = Hex4(headerModule) + " " + Hex4(display.GetID());
    std::string name;
    display.GetName(name);
    line.quotedName = QuoteText(name);
    std::string value;
    PARAM_CHANGE_INDICATOR indicator = PARAM_UNCHANGED;
    const bool readable = display.GetValue(value, indicator);
    // The question mark stands without quotes, so it cannot be mistaken for a readable value that
    // is itself a question mark, which is printed with them.
    line.value = readable ? QuoteText(value) : "?";
    // After a failed read the indicator is printed as 0, whatever GetValue may have left in it.
    const int shownIndicator = readable ? static_cast<int>(indicator) : 0;
    line.text = "  " + std::to_string(row) + "." + std::to_string(column) + " " +
                Hex4(display.GetID()) + " " + line.quotedName + " " + line.value + " " +
                std::to_string(shownIndicator);
    return line;
}

void AppendGroup(const KI_OrvProg& facade, KM_DisplayGroup& group, std::uint16_t headerModule,
                 std::vector<ProgramLine>& lines) {
    std::vector<KM_ParamDisplayABC*> places;
    int rows = 0;
    int columns = 0;
    const bool laidOut = facade.GetDisplayParams(&group, places, rows, columns);
    std::string title;
    group.GetName(title);
    ProgramLine head;
    head.kind = ProgramLine::Kind::Group;
    // The head gets no key, which keeps it out of the comparison. It is added before laidOut is
    // tested, so a group that cannot be laid out still appears with its title.
    head.text = "group " + QuoteText(title) + " rows " + std::to_string(rows) + " columns " +
                std::to_string(columns);
    lines.push_back(head);
    if (!laidOut) {
        return;
    }
    for (std::size_t index = 0; index < places.size(); ++index) {
        if (places[index] != nullptr) {
            // Places are held row by row and counted from 1 in the output: with 4 columns, index 5
            // is row 2, column 2. Null entries print nothing but still use up an index, so the
            // places after them keep their position.
            const int row = static_cast<int>(index) / columns + 1;
            const int column = static_cast<int>(index) % columns + 1;
            lines.push_back(PlaceLine(headerModule, row, column, *places[index]));
        }
    }
}

void AppendTables(const KI_OrvProg& facade, bool diagnostics, std::vector<ProgramLine>& lines) {
    std::vector<KM_DisplayGroup*> groups;
    facade.GetDisplayGroups(groups, diagnostics);
    // Carried from one round to the next: a group takes the module of the last header before it,
    // or 0 when no header has come yet.
    std::uint16_t headerModule = 0;
    for (KM_DisplayGroup* group : groups) {
        if (group->GetItemType() == ITEM_TYPE_MODULE_HEADER) {
            // The item type tested above is what makes this cast valid, as static_cast checks
            // nothing at run time.
            const auto* header = static_cast<const KM_ModuleHeader*>(group);
            headerModule = header->GetModule()->GetModuleID();
            std::string title;
            header->GetName(title);
            ProgramLine line;
            line.kind = ProgramLine::Kind::Header;
            line.text = "header " + Hex4(headerModule) + " " + QuoteText(title);
            lines.push_back(line);
        } else {
            AppendGroup(facade, *group, headerModule, lines);
        }
    }
}

} // namespace

std::string EscapeText(std::string_view text) {
    std::string escaped;
    for (const char character : text) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20; as
        // unsigned values they pass unchanged, so UTF-8 text stays readable.
        const auto byte = static_cast<unsigned char>(character);
        if (character == '"' || character == '\\') {
            escaped += '\\';
            escaped += character;
        } else if (byte < 0x20 || byte == 0x7F) {
            char code[8];
            // A tab becomes \x09; always writing two digits keeps the code apart from a digit that
            // follows it in the text.
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(byte));
            escaped += code;
        } else {
            escaped += character;
        }
    }
    return escaped;
}

std::string QuoteText(std::string_view text) {
    return "\"" + EscapeText(text) + "\"";
}

std::vector<ProgramLine> DescribeProgram(KI_OrvProg& facade, bool diagnostics) {
    std::vector<ProgramLine> lines;
    std::string name;
    // Without a program name the result is an empty list, with no head line either.
    if (!facade.GetProgramName(name)) {
        return lines;
    }
    lines.push_back(ProgramHead(facade, name));
    AppendDescriptions(facade, lines);
    AppendModules(facade, lines);
    AppendTables(facade, diagnostics, lines);
    return lines;
}
