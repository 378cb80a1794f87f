/*
 * Checks one module-definition file and prints each finding with its line. LintModuleDefinition
 * gets the plain text from ReadPlainText, Document parses it with Expat into a flat list of
 * elements, and Linter runs its checks over that list and the program's own tag tables. The checks
 * share an identifier map, which an early check fills and later ones look names up in, so their
 * order matters. Last, the same text goes through the program's reader, whose complaints are added
 * only when no check has found anything. Text that is not well-formed XML does not reach the
 * Linter.
 */
#include "Lint.h"

#include "model/blocks/KM_Framing.h"
#include "services/files/KS_FileInfo.h"
#include "services/mdb/KD_ModuleDefinition.h"
#include "services/mdb/KD_ModuleDefinitionSchema.h"
#include "services/xml/Latin1Text.h"
#include "services/xml/TagTree.h"
#include "services/xml/TagTreeIO.h"
#include "services/xml/TagTreeIter.h"
#include "services/xml/TagTreeValue.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// The reader's own limits, so that lint checks the file against what the program takes.
constexpr std::size_t kIdentifierMax = kTagIdSize - 1; // characters a 64-byte field keeps
constexpr std::size_t kLongTextMax = kTagTokenMax;     // characters kept of a 128-byte text
constexpr std::size_t kMaxIdentifiers = kTagIdCapacityMax - 1;
constexpr std::size_t kHeadElements = KD_ModuleDefinition::kHeadNodeLimit;
constexpr int kMaxLevels = kTagIterMaxDepth; // the definition's walks reach no deeper

// The words of the rule language that are not written with blanks around them, so that a name
// holding one of them is split apart and never read as a name.
const char* const kOperatorWords[] = {"ClearAll", "BLACK", "DISABLE", "GREEN", "HIDE", "RED"};

// A null none means that the text must name an element whenever it is present. For MacroParam an
// empty text passes, and for DisplayRow the text "0"; CheckReferences skips those.
struct ReferenceField {
    const char* tag;
    const char* attribute;
    const char* none; // a text that names nothing on purpose, or none
};

// Attributes that name another element of the file by its identifier. The builder resolves
// each to the element's first record.
const ReferenceField kReferences[] = {
    {"PublicTargetRec", "Target", nullptr},
    {"SegmentRec", "Handler", nullptr},
    {"TableRec", "Seg", nullptr},
    {"DisplayGroupRec", "IconRef", nullptr},
    {"MacroParam", "ParamRef1", ""},
    {"MacroParam", "ParamRef2", ""},
    {"MacroParam", "ParamRef3", ""},
    {"Loc", "Seg", nullptr},
    {"DataLoc", "Seg", nullptr},
    {"MinLimit", "Ref", nullptr},
    {"MaxLimit", "Ref", nullptr},
    {"AnaDisp", "Ref", nullptr},
    {"OptDisp", "Ref", nullptr},
    {"StrDisp", "Ref", nullptr},
    {"RefDisp", "Ref", nullptr},
    {"DisplayRow", "ConditionRef", "0"},
    {"Transfer", "BlockRef", nullptr},
    {"Ref", "Id", nullptr},
};

// Attributes that hold rule texts.
const std::pair<const char*, const char*> kRuleFields[] = {
    {"AnaDisp", "ShowIf"}, {"AnaDisp", "OverMax"}, {"AnaDisp", "UnderMin"},
    {"OptDisp", "ShowIf"}, {"StrDisp", "ShowIf"},  {"TxtDisp", "ShowIf"},
};

struct Finding {
    unsigned long line;
    std::string message;
};

// One element of the file as written, in document order.
struct Element {
    std::string name;
    unsigned long line = 0;
    // Index into Document::elements, or -1 for the root. An index stays valid while the vector
    // grows, where a pointer would not.
    int parent = -1;
    int depth = 0;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    // Counts direct child elements only, not text. CheckReferences takes 0 as an item without
    // records.
    int children = 0;

    // The pointer leads into the element itself and lasts as long as it does; null means the
    // attribute was not written, and defaults are left to ValueOf.
    const std::string* Attribute(std::string_view attributeName) const {
        for (const auto& [key, value] : attributes) {
            if (key == attributeName) {
                return &value;
            }
        }
        return nullptr;
    }
};

// The elements of the file, read with Expat so that each keeps its line and its texts as
// written, in ISO-8859-1 as the files and the reader keep them (a character beyond it as "?").
class Document {
public:
    // False, with the parser's message, when the file is not well-formed XML.
    bool Parse(const std::string& bytes, Finding& failure) {
        // A null encoding leaves the choice to the document's own declaration, and Expat hands its
        // texts to the handlers as UTF-8 whatever that is.
        XML_Parser parser = XML_ParserCreate(nullptr);
        if (parser == nullptr) {
            failure = {0, "out of memory"};
            return false;
        }
        // OnStart asks the parser for the current line through this member, so it must be set
        // before XML_Parse; it is cleared once the parser is freed.
        m_parser = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &Document::OnStart, &Document::OnEnd);
        XML_SetCharacterDataHandler(parser, &Document::OnText);
        // The whole file goes in as one final piece; without XML_TRUE Expat would wait for more
        // input and not report an element left open at the end.
        const bool parsed = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()),
                                      XML_TRUE) == XML_STATUS_OK;
        if (!parsed) {
            failure = {static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)),
                       std::string("not well-formed XML: ") +
                           XML_ErrorString(XML_GetErrorCode(parser))};
        }
        XML_ParserFree(parser);
        m_parser = nullptr;
        return parsed;
    }

    std::vector<Element> elements;

private:
    static void OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* self = static_cast<Document*>(data);
        Element element;
        element.name = Utf8ToLatin1Lossy(name);
        element.line = static_cast<unsigned long>(XML_GetCurrentLineNumber(self->m_parser));
        element.parent = self->m_open.empty() ? -1 : self->m_open.back();
        element.depth = static_cast<int>(self->m_open.size());
        for (int i = 0; attributes[i] != nullptr; i += 2) {
            element.attributes.emplace_back(Utf8ToLatin1Lossy(attributes[i]),
                                            Utf8ToLatin1Lossy(attributes[i + 1]));
        }
        if (element.parent >= 0) {
            ++self->elements[static_cast<std::size_t>(element.parent)].children;
        }
        // The index is taken before the element is appended, so it equals the place the element is
        // about to get. For the third element, size() is 2 and so is its index.
        self->m_open.push_back(static_cast<int>(self->elements.size()));
        self->elements.push_back(std::move(element));
    }

    static void OnEnd(void* data, const XML_Char* /*name*/) {
        static_cast<Document*>(data)->m_open.pop_back();
    }

    static void OnText(void* data, const XML_Char* text, int length) {
        auto* self = static_cast<Document*>(data);
        if (!self->m_open.empty()) {
            // Expat may deliver one run of text in several calls, so the pieces are appended. They
            // go to the innermost open element.
            self->elements[static_cast<std::size_t>(self->m_open.back())].text +=
                Utf8ToLatin1Lossy(std::string_view(text, static_cast<std::size_t>(length)));
        }
    }

    XML_Parser m_parser = nullptr;
    std::vector<int> m_open;
};

std::vector<const TAG_ATTRIB_T*> AttributesOf(const TAG_TYPE_T& row) {
    std::vector<const TAG_ATTRIB_T*> attributes;
    // The table carries no count: an entry with a null valType ends it, and a null table gives an
    // empty result.
    for (const TAG_ATTRIB_T* a = row.attribs; a != nullptr && a->valType != nullptr; ++a) {
        attributes.push_back(a);
    }
    return attributes;
}

// The tokens the reader parses one by one: list items split at ",", range ends at "-".
std::vector<std::string> Tokens(const TAG_VALTYPE_T& type, const std::string& text) {
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text) {
        // The separators count only for types that have them. With a list of ranges "13-14,16"
        // gives "13", "14" and "16"; with neither, the text stays one token, dashes and commas
        // included.
        if ((c == ',' && type.listCapacity != 0) || (c == '-' && type.range != 0)) {
            tokens.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last token has no separator after it. Empty text therefore gives one empty token, which
    // CheckNames passes over.
    tokens.push_back(current);
    return tokens;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Holds the elements of one document, the program's tag tables and the findings. The tag tree
// serves twice: as dictionary for looking up elements and attributes, and at the end as the tree
// the reader loads the file into. Run is for one call: neither identifiers nor findings are
// cleared, so a second would report each identifier as taken already.
class Linter {
public:
    // The elements are kept by reference, so the document must outlive the linter. The tree must
    // be initialised before the tables are added to it.
    Linter(const std::string& path, const Document& document)
        : m_path(path), m_elements(document.elements) {
        TagTree_Init(&m_tree);
        KS_FileInfo::AddFileInfoTypeTableEntries(&m_tree);
        TagTree_AddTagTable(&m_tree, GetModuleDefinitionTypeTable());
    }
    ~Linter() { TagTree_Destroy(&m_tree); }
    // A member-wise copy would have two destructors hand the same tree contents to
    // TagTree_Destroy.
    Linter(const Linter&) = delete;
    Linter& operator=(const Linter&) = delete;

    std::vector<Finding> Run(const std::string& plain) {
        for (std::size_t i = 0; i < m_elements.size(); ++i) {
            CheckElement(m_elements[i]);
        }
        // Fills m_identifiers, which CheckHead, CheckReferences and RecordFor look up; moved below
        // them, it would leave references without any target.
        CheckIdentifiers();
        CheckHead();
        CheckReferences();
        CheckRules();
        CheckQVFraming();
        CheckFramingChecksums();
        CheckBackupHoldsProgram();
        // Must stay the last check, because it adds its own findings only while the list is empty.
        CheckWithTheReader(plain);
        // Stable, so findings on one line keep the order of the checks that made them.
        std::stable_sort(m_findings.begin(), m_findings.end(),
                         [](const Finding& a, const Finding& b) { return a.line < b.line; });
        return m_findings;
    }

private:
    void Add(unsigned long line, std::string message) {
        m_findings.push_back({line, std::move(message)});
    }

    const TAG_TYPE_T* RowOf(const Element& element) const {
        const uint32_t tag = TagTree_FindTag(&m_tree, element.name.c_str());
        return tag == 0 ? nullptr : &m_tree.dictionary[tag];
    }

    // The attribute's text as the reader takes it: as written, else the default; none when it
    // is absent and required, or the tag does not define it.
    std::string ValueOf(const Element& element, const char* attributeName, bool* present) const {
        *present = false;
        if (const std::string* written = element.Attribute(attributeName)) {
            *present = true;
            return *written;
        }
        const TAG_TYPE_T* row = RowOf(element);
        if (row == nullptr) {
            return {};
        }
        for (const TAG_ATTRIB_T* a : AttributesOf(*row)) {
            // Names are compared by content through string_view; comparing the two char pointers
            // would only test for the same address.
            if (a->name == std::string_view(attributeName) && a->defaultText != nullptr) {
                *present = true;
                return a->defaultText;
            }
        }
        return {};
    }

    void CheckElement(const Element& element) {
        const TAG_TYPE_T* row = RowOf(element);
        if (row == nullptr) {
            Add(element.line, "unknown element <" + element.name + ">");
            return;
        }
        for (const TAG_ATTRIB_T* attribute : AttributesOf(*row)) {
            const std::string* written = element.Attribute(attribute->name);
            if (written == nullptr) {
                if (attribute->defaultText == nullptr) {
                    Add(element.line,
                        "<" + element.name + "> lacks the required attribute " + attribute->name);
                }
                continue;
            }
            CheckValue(element, *attribute, *written);
        }
        // Relies on the order of the content types: from TAG_CONTENT_HEX_BYTES upward the text is
        // converted as numbers, below it the text is not converted here.
        if (row->contentType >= TAG_CONTENT_HEX_BYTES) {
            std::vector<uint8_t> bytes;
            if (!TagValue_ConvertContent(row->contentType, element.text, &bytes)) {
                Add(element.line, "the text of <" + element.name + "> is not a list of numbers");
            }
        }
    }

    void CheckValue(const Element& element, const TAG_ATTRIB_T& attribute,
                    const std::string& text) {
        const TAG_VALTYPE_T& type = *attribute.valType;
        const std::string where =
            std::string(attribute.name) + "=" + Quoted(text) + " of <" + element.name + ">";
        std::vector<uint8_t> storage(TagValue_StorageSize(type));
        if (!TagValue_ConvertAttribute(type, text.c_str(), storage.data(), storage.size())) {
            std::string hint;
            // The hint names the likely slip: "1F" for a hexadecimal type lacks its prefix, and
            // "13 - 14" for a range holds blanks. The first fitting hint wins.
            if (type.radix == 16 && text.rfind("0x", 0) != 0) {
                hint = ": a hexadecimal value begins with \"0x\"";
            } else if ((type.listCapacity != 0 || type.range != 0) &&
                       text.find_first_of(" \t\r\n") != std::string::npos) {
                hint = ": lists and ranges take no blanks";
            }
            Add(element.line, where + " does not convert" + hint);
            return;
        }
        if (type.names != nullptr) {
            CheckNames(element, type, text, where);
        }
        // TAG_KIND_TEXT128 has its own limit; identifiers and TAG_KIND_TEXT64 share
        // kIdentifierMax. A text of exactly the limit passes: 63 characters fit a 64-byte field,
        // 64 are reported.
        const std::size_t limit = type.kind == TAG_KIND_TEXT128 ? kLongTextMax : kIdentifierMax;
        if ((type.kind == TAG_KIND_ID || type.kind == TAG_KIND_TEXT64 ||
             type.kind == TAG_KIND_TEXT128) &&
            text.size() > limit) {
            Add(element.line, where + " is " + std::to_string(text.size()) +
                                  " characters long; the reader keeps " + std::to_string(limit));
        }
    }

    // The reader takes an unknown name as 0 (or ignores an unknown letter of a flag set).
    void CheckNames(const Element& element, const TAG_VALTYPE_T& type, const std::string& text,
                    const std::string& where) {
        if (type.flagSet != 0) {
            std::string unknown;
            for (std::size_t position = 0; position < text.size();) {
                // The longest name that fits at this position wins, so that a short name does not
                // split a longer one. With names "A" and "AB", the text "ABC" matches "AB", and
                // "C" is left over as unknown.
                std::size_t matched = 0;
                // The table ends with an empty name, so a match is at least one character long and
                // position moves on in either case.
                for (const TAG_ENUM_T* name = type.names; name->name[0] != '\0'; ++name) {
                    const std::string_view candidate(name->name);
                    if (text.compare(position, candidate.size(), candidate) == 0) {
                        matched = std::max(matched, candidate.size());
                    }
                }
                if (matched == 0) {
                    unknown += text[position++];
                } else {
                    position += matched;
                }
            }
            if (!unknown.empty()) {
                Add(element.line, where + " holds " + Quoted(unknown) + ", which names no bit");
            }
            return;
        }
        for (const std::string& token : Tokens(type, text)) {
            std::vector<uint8_t> slot(TagValue_ValueSize(type));
            std::size_t consumed = 0;
            // A successful parse that consumed nothing is how an unknown name shows itself. Empty
            // tokens are left out beforehand, since they have no name to check.
            if (!token.empty() && TagValue_ParseToken(type, token, slot.data(), &consumed) &&
                consumed == 0) {
                Add(element.line, where + ": " + Quoted(token) + " is no name of its value type");
            }
        }
    }

    // The element's identifier as the reader enters it: its tag's first identifier attribute.
    bool IdentifierOf(const Element& element, std::string& identifier) const {
        const TAG_TYPE_T* row = RowOf(element);
        if (row == nullptr) {
            return false;
        }
        for (const TAG_ATTRIB_T* attribute : AttributesOf(*row)) {
            // The first identifier attribute decides, even when it has no value; later ones are
            // not tried. Cutting at kIdentifierMax makes two identifiers that differ only beyond
            // it count as the same.
            if (attribute->valType->kind == TAG_KIND_ID) {
                bool present = false;
                identifier = ValueOf(element, attribute->name, &present).substr(0, kIdentifierMax);
                return present;
            }
        }
        return false;
    }

    void CheckIdentifiers() {
        for (std::size_t i = 0; i < m_elements.size(); ++i) {
            std::string identifier;
            if (!IdentifierOf(m_elements[i], identifier)) {
                continue;
            }
            // emplace leaves an existing entry alone, so the map keeps the first element of each
            // identifier, the one that references resolve to. A duplicate is reported with that
            // element's line.
            const auto [entry, added] = m_identifiers.emplace(identifier, i);
            if (!added) {
                Add(m_elements[i].line, "the identifier " + Quoted(identifier) +
                                            " is taken already by <" +
                                            m_elements[entry->second].name + "> on line " +
                                            std::to_string(m_elements[entry->second].line));
            } else if (m_identifiers.size() == kMaxIdentifiers + 1) {
                // Testing for exactly one too many reports the overflow once, on the element that
                // causes it, and not again for those after it.
                Add(m_elements[i].line,
                    "more than " + std::to_string(kMaxIdentifiers) + " identifiers");
            }
        }
    }

    // Levels below the ancestor, or -1 when the element is not below it.
    int LevelsBelow(std::size_t index, std::size_t ancestor) const {
        // Climbs the parent links and counts the steps: 0 for the ancestor itself, 1 for its
        // child. The root's parent of -1 ends the climb.
        int levels = 0;
        for (int at = static_cast<int>(index); at >= 0;
             at = m_elements[static_cast<std::size_t>(at)].parent, ++levels) {
            if (static_cast<std::size_t>(at) == ancestor) {
                return levels;
            }
        }
        return -1;
    }

    // The scan reads only the first elements: the header, every version and the type records
    // of the "ModuleProperties" items must lie among them.
    void CheckHead() {
        const auto properties = m_identifiers.find(kModulePropertiesId);
        // Without an element of that identifier the root, at index 0, is taken as the place to
        // look for type records.
        const std::size_t typeRoot = properties != m_identifiers.end() ? properties->second : 0;
        bool headerSeen = false;
        for (std::size_t i = 0; i < m_elements.size(); ++i) {
            const Element& element = m_elements[i];
            // Elements deeper than the definition's walks reach are passed over, so they neither
            // count as header nor have to lie in the head.
            if (element.depth > kMaxLevels) {
                continue;
            }
            const bool header = element.name == "ModuleDefinition" && !headerSeen;
            // Only the first ModuleDefinition is the header; the flag is updated after header is
            // computed, or the first one would not count.
            headerSeen = headerSeen || header;
            bool typeRecord = false;
            if (element.name == "TypeNameRec" && element.parent >= 0) {
                // A TypeNameRec counts when its parent is an Item at most kMaxLevels below the
                // type root, or that root itself. Type records elsewhere are not held to the head
                // limit.
                const std::size_t item = static_cast<std::size_t>(element.parent);
                const int levels = LevelsBelow(item, typeRoot);
                typeRecord = m_elements[item].name == "Item" && levels >= 0 && levels <= kMaxLevels;
            }
            // The index starts at 0, so an index equal to kHeadElements is the first element
            // outside the head; with a limit of 100 that would be index 100, reported as element
            // 101.
            if ((header || element.name == "VersionName" || typeRecord) && i >= kHeadElements) {
                Add(element.line, "<" + element.name + "> is element " + std::to_string(i + 1) +
                                      " of the file; the scan of the module database reads only "
                                      "the first " +
                                      std::to_string(kHeadElements));
            }
        }
        if (!headerSeen) {
            Add(0, "the file has no <ModuleDefinition>");
        }
    }

    void CheckReferences() {
        for (const Element& element : m_elements) {
            for (const ReferenceField& field : kReferences) {
                if (element.name != field.tag) {
                    continue;
                }
                bool present = false;
                const std::string target = ValueOf(element, field.attribute, &present);
                if (!present || (field.none != nullptr && target == field.none)) {
                    continue;
                }
                const std::string where = std::string(field.attribute) + "=" + Quoted(target) +
                                          " of <" + element.name + ">";
                // Cut to the length under which identifiers were entered; otherwise an overlong
                // but matching name would not be found.
                const auto found = m_identifiers.find(target.substr(0, kIdentifierMax));
                if (found == m_identifiers.end()) {
                    Add(element.line, where + " names no element");
                } else if (m_elements[found->second].children == 0) {
                    // The target exists but has no children. As the builder resolves a reference
                    // to the first record, an empty item serves no better than a missing one.
                    const Element& named = m_elements[found->second];
                    Add(element.line, where + " names <" + named.name + "> on line " +
                                          std::to_string(named.line) + ", which holds no record");
                }
            }
        }
    }

    void CheckRules() {
        for (const Element& element : m_elements) {
            for (const auto& [tag, attribute] : kRuleFields) {
                const std::string* rule =
                    element.name == tag ? element.Attribute(attribute) : nullptr;
                if (rule != nullptr) {
                    CheckRuleNames(element, attribute, *rule);
                }
            }
        }
    }

    void CheckRuleNames(const Element& element, const char* attribute, const std::string& rule) {
        const auto isNameCharacter = [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '[' || c == ']';
        };
        for (std::size_t position = 0; position < rule.size();) {
            if (!isNameCharacter(rule[position])) {
                ++position;
                continue;
            }
            std::size_t end = position;
            while (end < rule.size() && isNameCharacter(rule[end])) {
                ++end;
            }
            const std::string name = rule.substr(position, end - position);
            for (const char* word : kOperatorWords) {
                // The word standing alone is the operator and passes. "INFRARED" is reported
                // because it contains "RED", and a name holding two of the words, such as
                // "REDGREEN", is reported for each.
                if (name != word && name.find(word) != std::string::npos) {
                    Add(element.line, std::string(attribute) + " of <" + element.name +
                                          ">: the name " + Quoted(name) +
                                          " contains the operator word " + Quoted(word));
                }
            }
            position = end;
        }
    }

    bool IsSet(const Element& element, const char* attributeName) const {
        bool present = false;
        // Works on the text, not on the converted value: "True", "TRUE" and "1" count as set, and
        // an attribute with neither a written nor a default text does not.
        std::string value = ValueOf(element, attributeName, &present);
        std::transform(value.begin(), value.end(), value.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return present && (value == "true" || value == "1");
    }

    // A QV block read sums the received words from 0; a transfer framing that seeds its checksum
    // with the command expects another sum, so such a block can never be read.
    void CheckQVFraming() {
        // One CommsProtocolRec of family "QV" or "KV" anywhere makes the check apply to the whole
        // file, not only to the framings near it. For other elements ValueOf is not called and
        // present stays false.
        const bool qv = std::any_of(m_elements.begin(), m_elements.end(), [this](const Element& e) {
            bool present = false;
            const std::string family =
                e.name == "CommsProtocolRec" ? ValueOf(e, "Protocol", &present) : std::string();
            return present && (family == "QV" || family == "KV");
        });
        if (!qv) {
            return;
        }
        for (const Element& element : m_elements) {
            if (element.name == "TransferFraming" && IsSet(element, "HasCHK") &&
                IsSet(element, "CMDInChkSum")) {
                Add(element.line, "<TransferFraming> of a QV block has both HasCHK and "
                                  "CMDInChkSum: the block read checks the plain word sum, the "
                                  "framing one seeded with the command, so the block can never "
                                  "be read");
            }
        }
    }

    // The attribute's number as the reader stores it (written or default); 0 when it has none
    // or it does not convert, which CheckValue reports.
    std::uint32_t NumberOf(const Element& element, const char* attributeName) const {
        const TAG_TYPE_T* row = RowOf(element);
        bool present = false;
        const std::string text = ValueOf(element, attributeName, &present);
        if (row == nullptr || !present) {
            return 0;
        }
        for (const TAG_ATTRIB_T* attribute : AttributesOf(*row)) {
            if (attribute->name != std::string_view(attributeName)) {
                continue;
            }
            std::vector<uint8_t> storage(TagValue_StorageSize(*attribute->valType));
            if (!TagValue_ConvertAttribute(*attribute->valType, text.c_str(), storage.data(),
                                           storage.size())) {
                return 0;
            }
            // The size of the storage tells the width of the number. Wider values are copied out
            // with memcpy, because a byte vector must not be read in place as a larger integer.
            // Sizes other than 1, 2 and 4 bytes give 0.
            switch (storage.size()) {
            case 1:
                return storage[0];
            case 2: {
                std::uint16_t value = 0;
                std::memcpy(&value, storage.data(), sizeof value);
                return value;
            }
            case 4: {
                std::uint32_t value = 0;
                std::memcpy(&value, storage.data(), sizeof value);
                return value;
            }
            default:
                return 0;
            }
        }
        return 0;
    }

    KM_FramingOptions FramingOptionsOf(const Element& framing) const {
        KM_FramingOptions options;
        // Any nonzero stored value counts as set. ByteLEN and HasTransferLength are passed on as
        // numbers through their setters instead.
        const auto flag = [&](const char* name) { return NumberOf(framing, name) != 0; };
        options.HasDFVN = flag("HasDFVN");
        options.HasPRN = flag("HasPRN");
        options.HasLEN = flag("HasLEN");
        options.SetByteLEN(static_cast<std::uint16_t>(NumberOf(framing, "ByteLEN")));
        options.ChecksumInLEN = flag("ChecksumInLEN");
        options.LengthInLEN = flag("LengthInLEN");
        options.HasCHK = flag("HasCHK");
        options.CMDInChkSum = flag("CMDInChkSum");
        options.SubBlockInChkSum = flag("SubBlockInChkSum");
        options.LengthInCHK = flag("LengthInCHK");
        options.FFFFCompareCHK = flag("FFFFCompareCHK");
        options.SetHasTransferLength(
            static_cast<std::uint16_t>(NumberOf(framing, "HasTransferLength")));
        return options;
    }

    // The element of the name beside this one (under the same parent), or null.
    const Element* SiblingNamed(const Element& element, const char* name) const {
        for (const Element& other : m_elements) {
            if (other.parent == element.parent && other.name == name) {
                return &other;
            }
        }
        return nullptr;
    }

    // The size every sub-block of a transfer framing has, when the block's transfer command
    // fixes it (more than one sub-block, each Length bytes); 0 when it follows the data.
    std::uint32_t FixedSubBlockSize(const Element& framing,
                                    const KM_FramingOptions& options) const {
        // A BlockFraming gets no command and so ends with 0: only a transfer framing has its
        // sub-block size fixed this way.
        const Element* command =
            framing.name == "TransferFraming" ? SiblingNamed(framing, "TransferCmd") : nullptr;
        // A LastSubBlock of 0 means a single sub-block, whose size follows the data unless the
        // framing has a transfer length. Otherwise the command's Length is the size.
        if (command == nullptr ||
            (NumberOf(*command, "LastSubBlock") == 0 && !options.HasTransferLength)) {
            return 0;
        }
        return NumberOf(*command, "Length");
    }

    // The checksum sums 16-bit words, so over an odd number of bytes it leaves the last one
    // unchecked, and such a frame is never written. A framing is reported when every frame it
    // can carry is such a one: its length field allows only those, or its block's transfer
    // command fixes a sub-block size that makes one. Where the size follows the block's data,
    // only a write can tell.
    void CheckFramingChecksums() {
        for (const Element& element : m_elements) {
            if (element.name != "TransferFraming" && element.name != "BlockFraming") {
                continue;
            }
            const KM_FramingOptions options = FramingOptionsOf(element);
            if (!options.HasCHK) {
                continue;
            }
            const KM_Framing framing(options);
            const std::uint32_t footer = 2;
            const std::uint32_t fixed = FixedSubBlockSize(element, options);
            if (fixed != 0) {
                const std::uint32_t header = framing.HeaderSize();
                // Guards the unsigned subtraction. With a header of 8 and the footer of 2, a fixed
                // size of 16 leaves 6 data bytes; a size of 9 would wrap round to a huge number.
                if (fixed >= header + footer) {
                    const KM_Framing::FrameShape shape = framing.ShapeOf(fixed - header - footer);
                    // Sizes that do not fit the length field are left out, since this finding is
                    // about the checksum alone.
                    if (shape.lengthFits && !shape.checksumWhole) {
                        Add(element.line, "<" + element.name + ">: the checksum of every " +
                                              std::to_string(fixed) +
                                              "-byte sub-block covers an odd number of bytes, "
                                              "leaving the last unchecked, so the block is "
                                              "never written or read");
                    }
                }
                // A fixed size settles the matter; trying other sizes below would judge frames
                // this block does not have.
                continue;
            }
            bool someFits = false;
            bool someWhole = false;
            // Four sizes in a row take in even and odd data lengths. If, say, only 1 and 3 fit the
            // length field and both leave the checksum an odd number of bytes, someFits is true
            // and someWhole false, and the framing is reported; one fitting size with a whole
            // checksum is enough to pass.
            for (std::uint32_t data = 0; data < 4; ++data) {
                const KM_Framing::FrameShape shape = framing.ShapeOf(data);
                someFits = someFits || shape.lengthFits;
                someWhole = someWhole || (shape.lengthFits && shape.checksumWhole);
            }
            if (someFits && !someWhole) {
                Add(element.line, "<" + element.name +
                                      ">: in every frame its length field "
                                      "allows the checksum covers an odd number "
                                      "of bytes, leaving the last unchecked, so "
                                      "the block is never written or read");
            }
        }
    }

    // The indices of the element's children of the name, in document order.
    std::vector<std::size_t> ChildrenNamed(std::size_t parent, std::string_view name) const {
        std::vector<std::size_t> children;
        // Children follow their parent in document order, so the search starts just behind it; it
        // runs to the end because an element does not record where its content stops.
        for (std::size_t i = parent + 1; i < m_elements.size(); ++i) {
            if (m_elements[i].parent == static_cast<int>(parent) && m_elements[i].name == name) {
                children.push_back(i);
            }
        }
        return children;
    }

    // Whether the element's Ver (written or default) takes in the version.
    bool CoversVersion(const Element& element, std::uint32_t version) const {
        const auto number = [](const std::string& text, std::uint32_t& value) {
            const char* end = text.data() + text.size();
            // The whole token must be a number: "14x" stops before the end and is refused, as is
            // empty text.
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            return !text.empty() && error == std::errc() && stop == end;
        };
        bool present = false;
        std::istringstream ranges(ValueOf(element, "Ver", &present));
        for (std::string range; std::getline(ranges, range, ',');) {
            // A single number serves as both ends. For "13-14,16" version 14 lies in 13 to 14,
            // version 16 in 16 to 16, and version 15 in neither, so the result is false.
            const std::size_t dash = range.find('-');
            std::uint32_t low = 0;
            std::uint32_t high = 0;
            if (number(range.substr(0, dash), low) &&
                number(dash == std::string::npos ? range : range.substr(dash + 1), high) &&
                low <= version && version <= high) {
                return true;
            }
        }
        return false;
    }

    // The first record of the item for the version, as the builder picks it; none when the
    // identifier names no item or the item has no such record.
    std::optional<std::size_t> RecordFor(const std::string& identifier, const char* recordName,
                                         std::uint32_t version) const {
        const auto item = m_identifiers.find(identifier.substr(0, kIdentifierMax));
        if (item == m_identifiers.end()) {
            return std::nullopt;
        }
        // Records are tried in document order, so where two cover the version the earlier one
        // wins.
        for (const std::size_t record : ChildrenNamed(item->second, recordName)) {
            if (CoversVersion(m_elements[record], version)) {
                return record;
            }
        }
        return std::nullopt;
    }

    // The identifiers of what the block record lays out for the version, nested blocks opened
    // down to what they hold (segments); a block met again is opened once.
    void CollectBlockData(std::size_t blockRecord, std::uint32_t version,
                          std::set<std::string>& data, std::set<std::size_t>& opened) const {
        // Blocks that refer to each other would otherwise recurse without end, and a block reached
        // on two paths would be opened twice for the same data.
        if (!opened.insert(blockRecord).second) {
            return;
        }
        for (const std::size_t list : ChildrenNamed(blockRecord, "IdRefList")) {
            for (const std::size_t ref : ChildrenNamed(list, "Ref")) {
                bool present = false;
                const std::string id = ValueOf(m_elements[ref], "Id", &present);
                // A reference that leads to a BlockRec for this version is opened in turn; any
                // other identifier is taken as data itself, including one that names no element.
                if (const auto nested = RecordFor(id, "BlockRec", version)) {
                    CollectBlockData(*nested, version, data, opened);
                } else if (present) {
                    data.insert(id);
                }
            }
        }
    }

    std::set<std::string> BlockData(std::size_t blockRecord, std::uint32_t version) const {
        std::set<std::string> data;
        // The set of opened records is fresh for each top block, so a nested block shared by two
        // of them is counted for both.
        std::set<std::size_t> opened;
        CollectBlockData(blockRecord, version, data, opened);
        return data;
    }

    // The first read after log-on takes a module the master backs up from the master's system
    // backup alone: a block of the module's "Prog" lists whose data its backup block does not
    // hold would be read as zeros and written back so. Reported on the backup's record.
    void CheckBackupHoldsProgram() {
        const auto header =
            std::find_if(m_elements.begin(), m_elements.end(),
                         [](const Element& e) { return e.name == "ModuleDefinition"; });
        if (header == m_elements.end()) {
            return;
        }
        char moduleId[16];
        std::snprintf(moduleId, sizeof moduleId, "0x%04X",
                      static_cast<unsigned>(NumberOf(*header, "ModID")));
        // Several versions may share one record, so the same pair of backup and block could come
        // up once per version; it is reported the first time only.
        std::set<std::pair<std::size_t, std::string>> reported;
        for (const Element& version : m_elements) {
            if (version.name != "VersionName") {
                continue;
            }
            const std::uint32_t number = NumberOf(version, "PrimaryVer");
            for (const auto& [record, block] : BlocksOutsideBackup(number)) {
                if (reported.emplace(record, block).second) {
                    Add(m_elements[record].line, std::string("module ") + moduleId +
                                                     " is backed up but its program block " +
                                                     Quoted(block) + " is not in its backup");
                }
            }
        }
    }

    // For the version: each "Prog" block whose data the backup block's record does not hold,
    // with that record; none when the module is not backed up in the version.
    std::vector<std::pair<std::size_t, std::string>>
    BlocksOutsideBackup(std::uint32_t version) const {
        std::vector<std::pair<std::size_t, std::string>> outside;
        std::optional<std::size_t> backup;
        for (const Element& element : m_elements) {
            bool present = false;
            // The first target record that covers the version and has this PublicID decides. If
            // its target has no BlockRec for the version, backup stays empty and the version
            // counts as not backed up.
            if (element.name == "PublicTargetRec" && CoversVersion(element, version) &&
                ValueOf(element, "PublicID", &present) == "PublicModuleBackupBlock") {
                backup = RecordFor(ValueOf(element, "Target", &present), "BlockRec", version);
                break;
            }
        }
        if (!backup) {
            return outside;
        }
        const std::set<std::string> held = BlockData(*backup, version);
        for (std::size_t list = 0; list < m_elements.size(); ++list) {
            bool present = false;
            if (m_elements[list].name != "TransferListRec" ||
                !CoversVersion(m_elements[list], version) ||
                ValueOf(m_elements[list], "TransferClass", &present) != "Prog") {
                continue;
            }
            for (const std::size_t transfer : ChildrenNamed(list, "Transfer")) {
                const std::string block = ValueOf(m_elements[transfer], "BlockRef", &present);
                const auto record = RecordFor(block, "BlockRec", version);
                if (!record) {
                    continue;
                }
                const std::set<std::string> data = BlockData(*record, version);
                // Both sets are sorted, as std::includes requires. If the backup holds A, B and C
                // and the block holds B and D, D is missing and the block is listed.
                if (!std::includes(held.begin(), held.end(), data.begin(), data.end())) {
                    outside.emplace_back(*backup, block);
                }
            }
        }
        return outside;
    }

    // What the program itself makes of the file; reported only when nothing above explains it.
    void CheckWithTheReader(const std::string& plain) {
        std::istringstream stream(plain);
        const bool read = TagTree_Read(&m_tree, &stream, false);
        if (!read && m_findings.empty()) {
            uint32_t code = 0;
            uint16_t line = 0;
            const char* text = "";
            TagTree_GetErrorInfo(&m_tree, &code, &line, &text);
            char element[kTagLineSize] = {};
            TagTree_GetBadTagName(&m_tree, element, sizeof element);
            Add(line, std::string("the reader refuses the file: ") + text + " (element <" +
                          element + ">)");
        }
        if (read) {
            CompareHeadWithFullRead();
        }
    }

    // A borrow reads the file whole, the scan only its head; both must give one version table.
    void CompareHeadWithFullRead() {
        KD_ModuleDefinition head;
        KD_ModuleDefinition full;
        KS_FileInfo file;
        file.SetFile(m_path);
        const bool headLoaded = file.OpenForRead() && head.LoadDefinitionInfo(&file);
        // The file is set and opened anew for the full load, after the head load has read from it.
        file.SetFile(m_path);
        const bool fullLoaded = file.OpenForRead() && full.LoadDefinition(&file);
        file.CloseFile();
        // With earlier findings a difference here may just be their consequence, so nothing is
        // added.
        if (!m_findings.empty()) {
            return;
        }
        if (!headLoaded || !fullLoaded) {
            Add(0, std::string("the program cannot load the ") + (headLoaded ? "file" : "head"));
        } else if (VersionTable(head) != VersionTable(full)) {
            Add(0, "the head of the file (its first " + std::to_string(kHeadElements) +
                       " elements) gives other versions or types than the whole file");
        }
    }

    // Writes versions and types, in index order, into one string to compare. Version 13 with type
    // 1, lookup 2 and type 3, lookup 4 gives "13:1/2,3/4,;". The separators keep neighbouring
    // numbers apart, and a different order counts as a difference.
    static std::string VersionTable(const KD_ModuleDefinition& definition) {
        std::string table;
        for (int i = 0; i < definition.GetNumVersions(); ++i) {
            uint16_t version = 0;
            definition.GetVersionByIndex(i, version, nullptr, nullptr);
            table += std::to_string(version) + ":";
            for (int t = 0; t < definition.GetNumTypes(version); ++t) {
                uint16_t type = 0;
                uint16_t lookup = 0;
                definition.GetTypeByIndex(version, t, type, &lookup, nullptr, nullptr);
                table += std::to_string(type) + "/" + std::to_string(lookup) + ",";
            }
            table += ";";
        }
        return table;
    }

    std::string m_path;
    const std::vector<Element>& m_elements;
    TAG_TREE m_tree;
    std::map<std::string, std::size_t> m_identifiers;
    std::vector<Finding> m_findings;
};

// The text as the program reads it: through the container, which deciphers any name that is
// not plain.
bool ReadPlainText(const std::string& path, std::string& plain, std::string& problem) {
    std::error_code error;
    // The error_code form does not throw; a path that does not exist gives false here and is left
    // to the opening below.
    if (std::filesystem::is_directory(path, error)) {
        problem = "this is a folder, not a file; lint checks one file (dump scans a folder)";
        return false;
    }
    KS_FileInfo file;
    file.SetFile(path);
    std::iostream* stream = file.OpenForRead() ? file.GetFileHandle() : nullptr;
    // Reading must begin at the first byte wherever opening left the stream; a null handle and a
    // failed seek end the same way.
    if (stream == nullptr || !stream->seekg(0)) {
        problem = KS_FileInfo::IsPlainName(path)
                      ? "the file cannot be read"
                      : "the file cannot be read or deciphered (wrong key, length or check "
                        "trailer)";
        return false;
    }
    std::ostringstream text;
    // An empty file sets the failbit of text here, but str() still gives an empty string, which
    // Expat then refuses as not well-formed.
    text << stream->rdbuf();
    plain = text.str();
    return true;
}

// Findings of the whole file have no line.
void Print(const std::string& path, const Finding& finding) {
    if (finding.line == 0) {
        std::printf("%s: error: %s\n", path.c_str(), finding.message.c_str());
    } else {
        std::printf("%s:%lu: error: %s\n", path.c_str(), finding.line, finding.message.c_str());
    }
}

} // namespace

int LintModuleDefinition(const std::string& path) {
    std::string plain;
    std::string problem;
    if (!ReadPlainText(path, plain, problem)) {
        Print(path, {0, problem});
        return 1;
    }
    Document document;
    Finding failure;
    std::vector<Finding> findings;
    if (!document.Parse(plain, failure)) {
        // Without a parsed document there are no elements to check, so the parser's message is the
        // only finding.
        findings.push_back(failure);
    } else {
        Linter linter(path, document);
        findings = linter.Run(plain);
    }
    for (const Finding& finding : findings) {
        Print(path, finding);
    }
    if (findings.empty()) {
        // The result is 0 only here; a single finding of any kind gives 1.
        std::printf("%s: ok\n", path.c_str());
        return 0;
    }
    std::printf("%s: %zu error%s\n", path.c_str(), findings.size(),
                findings.size() == 1 ? "" : "s");
    return 1;
}
