/*
 * Turns the update service's XML into version records and works out which of them are updates.
 * ReadAnswerXml parses the body and sends a visitor through the tree; a record that passes its
 * checks goes under its lower-cased name into the program or the database map, and a redirect text
 * is kept beside them. CompareVersions then sets one map against the installed versions and uses
 * it up on the way, so it runs once per map, after any redirect has been followed.
 */
#include "UpdateAnswer.h"

#include "UpdateUrl.h"

#include <tinyxml2.h>

#include <cctype>
#include <cstdint>
#include <utility>

namespace {

// An element's text is its first child when that child is text; any other node has none.
std::string TextOf(const tinyxml2::XMLNode* node) {
    const tinyxml2::XMLElement* element = node != nullptr ? node->ToElement() : nullptr;
    const char* text = element != nullptr ? element->GetText() : nullptr;
    return text != nullptr ? text : "";
}

// Passes null on, so a chain of calls over a record cut short ends in null nodes, which TextOf
// reads as "" and ReadVersionNumber then as 0.
const tinyxml2::XMLNode* NextOf(const tinyxml2::XMLNode* node) {
    return node != nullptr ? node->NextSibling() : nullptr;
}

bool IsElementNamed(const tinyxml2::XMLNode* node, std::string_view name) {
    const tinyxml2::XMLElement* element = node != nullptr ? node->ToElement() : nullptr;
    return element != nullptr && name == element->Name();
}

// "&nbsp;" is no XML entity: the service writes it for a blank and the reader passes it on.
std::string WithBlanks(std::string text) {
    constexpr std::string_view kNbsp = "&nbsp;";
    // The search goes on behind the blank just written, so "a&nbsp;b&nbsp;c" becomes "a b c" in
    // two rounds.
    for (std::size_t at = text.find(kNbsp); at != std::string::npos;
         at = text.find(kNbsp, at + 1)) {
        text.replace(at, kNbsp.size(), " ");
    }
    return text;
}

// Blanks, an optional sign, then digits up to the first other byte; no digit gives 0. Only the
// low 16 bits are kept, so 40000 reads as -25536.
std::int16_t ReadVersionNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    std::uint16_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0; ++at) {
        // The product is taken in unsigned int and cut to 16 bits at each digit, so a long number
        // wraps instead of overflowing: 65537 reads as 1.
        value = static_cast<std::uint16_t>(value * 10U + static_cast<unsigned>(text[at] - '0'));
    }
    if (negative) {
        value = static_cast<std::uint16_t>(0U - value);
    }
    return static_cast<std::int16_t>(value);
}

// A plain decimal number without sign, blank or unit. Nineteen digits are at most
// 9999999999999999999, below 2^64 (about 1.8 * 10^19), so the loop cannot overflow; a twentieth
// digit could.
std::optional<std::uint64_t> ReadSize(std::string_view text) {
    if (text.empty() || text.size() > 19) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::optional<std::string> ReadSha256(std::string_view text) {
    if (text.size() != 64) {
        return std::nullopt;
    }
    std::string digest;
    for (char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
        digest += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return digest;
}

// The record's optional "size" and "sha256", the two children after its numbers in either
// order. Empty when each is well-formed or absent, else why the record is refused.
std::string ReadChecks(const tinyxml2::XMLNode* node, UpdateVersionRecord& record) {
    for (int i = 0; i < 2 && node != nullptr; ++i, node = node->NextSibling()) {
        if (IsElementNamed(node, "size")) {
            if (record.size) {
                return "its size is given twice";
            }
            record.size = ReadSize(TextOf(node));
            if (!record.size) {
                return "its size is no decimal number of bytes";
            }
        } else if (IsElementNamed(node, "sha256")) {
            if (record.sha256) {
                return "its sha256 is given twice";
            }
            record.sha256 = ReadSha256(TextOf(node));
            if (!record.sha256) {
                return "its sha256 is not 64 hexadecimal digits";
            }
        }
    }
    return "";
}

// Fills the maps and the redirect it is given by reference while tinyxml2 walks the document, so
// all four constructor arguments must outlive the walk.
class XMLWalker : public tinyxml2::XMLVisitor {
public:
    XMLWalker(VersionMap& programs, VersionMap& databases, std::string& redirect,
              const UpdateLog& log)
        : m_programs(programs), m_databases(databases), m_redirect(redirect), m_log(log) {}

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute*) override {
        const std::string_view name = element.Name();
        if (name == "VersionInfo") {
            ReadRecord(element);
        } else if (name == "NewURL") {
            m_redirect = TextOf(&element);
        }
        // True makes tinyxml2 go on into the children, so records and redirects are found at any
        // depth.
        return true;
    }

private:
    void ReadRecord(const tinyxml2::XMLElement& element) {
        const tinyxml2::XMLNode* nameNode = element.FirstChild();
        // Only the first child is tried: a record that starts with anything else is dropped
        // without a log line.
        if (!IsElementNamed(nameNode, "name")) {
            return;
        }
        UpdateVersionRecord record;
        record.name = WithBlanks(TextOf(nameNode));
        // The three numbers go by their position after the name, whatever their elements are
        // called; a missing one reads as 0.
        const tinyxml2::XMLNode* majorNode = NextOf(nameNode);
        const tinyxml2::XMLNode* minorNode = NextOf(majorNode);
        const tinyxml2::XMLNode* thirdNode = NextOf(minorNode);
        record.version = {ReadVersionNumber(TextOf(majorNode)),
                          ReadVersionNumber(TextOf(minorNode)),
                          ReadVersionNumber(TextOf(thirdNode))};
        // The URL and the sub-path stand outside the record: they are the two nodes that follow
        // the "VersionInfo" element among its siblings.
        const tinyxml2::XMLNode* urlNode = element.NextSibling();
        record.downloadUrl = WithBlanks(TextOf(urlNode));
        record.targetSubPath = TextOf(NextOf(urlNode));

        std::string refusal = ReadChecks(NextOf(thirdNode), record);
        if (refusal.empty() && !SplitHttpsUrl(record.downloadUrl)) {
            refusal = "its download URL is not https";
        }
        // A refused record reaches neither map, so CompareVersions does not see it, and a later
        // record of the same name can still take the key.
        if (!refusal.empty()) {
            Log("update answer: " + record.name + " is not offered: " + refusal + "\n");
            return;
        }
        const std::string key = ToLowerCopy(record.name);
        InsertVersion(IsProgramKey(key) ? m_programs : m_databases, std::move(record));
    }

    void Log(const std::string& line) const {
        if (m_log) {
            m_log(line);
        }
    }

    VersionMap& m_programs;
    VersionMap& m_databases;
    std::string& m_redirect;
    const UpdateLog& m_log;
};

// The first number that differs decides, so 2.10.0 is newer than 2.9.5 (10 > 9), and equal
// versions are not newer.
bool IsNewer(const VersionNumbers& offered, const VersionNumbers& installed) {
    if (offered.major != installed.major) {
        return offered.major > installed.major;
    }
    if (offered.minor != installed.minor) {
        return offered.minor > installed.minor;
    }
    return offered.third > installed.third;
}

UpdateResult MakeResult(const std::string& name, const UpdateVersionRecord& offered,
                        const VersionNumbers& installed) {
    return {name,         offered.version, installed, offered.downloadUrl, offered.targetSubPath,
            offered.size, offered.sha256};
}

} // namespace

bool IsSharedLibraryName(std::string_view name) {
    if (name.ends_with(".so")) {
        return true;
    }
    // The last ".so." counts, and at least one digit or dot must follow: "libx.so.1.2" leaves
    // "1.2" and passes, "libx.so." leaves nothing and fails.
    const std::size_t so = name.rfind(".so.");
    return so != std::string_view::npos && so + 4 < name.size() &&
           name.find_first_not_of("0123456789.", so + 4) == std::string_view::npos;
}

bool IsProgramKey(std::string_view key) {
    if (key.find("exe") != std::string_view::npos || key.find("dll") != std::string_view::npos) {
        return true;
    }
    return key.find('.') == std::string_view::npos || IsSharedLibraryName(key);
}

bool ReadAnswerXml(std::string_view body, VersionMap& programs, VersionMap& databases,
                   std::string& redirect, const UpdateLog& log) {
    tinyxml2::XMLDocument document;
    const tinyxml2::XMLError parsed = document.Parse(body.data(), body.size());
    // The tree is walked only after a parse without error, so a failure leaves the maps and the
    // redirect as they were.
    if (parsed != tinyxml2::XML_SUCCESS) {
        if (log) {
            // The parser's own name of the fault and its line: never the answer's text.
            log("update answer: no well-formed XML (" +
                std::string(tinyxml2::XMLDocument::ErrorIDToName(parsed)) + " at line " +
                std::to_string(document.ErrorLineNum()) + "); the check ends\n");
        }
        return false;
    }
    XMLWalker walker(programs, databases, redirect, log);
    document.Accept(&walker);
    return true;
}

std::vector<UpdateResult> CompareVersions(VersionMap& answer, const VersionMap& local) {
    std::vector<UpdateResult> updates;
    for (const auto& [key, installed] : local) {
        const auto offered = answer.find(key);
        if (offered == answer.end()) {
            continue;
        }
        if (IsNewer(offered->second.version, installed.version)) {
            // The update carries the installed file's own spelling of the name, not the service's.
            updates.push_back(MakeResult(installed.name, offered->second, installed.version));
        }
        // Taken out also when it is not newer: what remains after this loop counts as not
        // installed, and an up-to-date file left in would be listed as such.
        answer.erase(offered);
    }
    for (const auto& [key, offered] : answer) {
        updates.push_back(MakeResult(offered.name, offered, {UpdateResult::kNotInstalled, 0, 0}));
    }
    return updates;
}
