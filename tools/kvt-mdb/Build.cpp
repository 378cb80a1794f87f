/*
 * Turns the four texts of a build request into a module made in two phases, first untyped and then
 * typed, and prints its items and segment bytes to stdout. The numbers are parsed before the
 * database folder is taken into use, and a private log is set up before the scan so that the lines
 * of every later step land in it. When the module's type parameter is a link, the linked module is
 * built first and put into a program which the main module then points at, and only after that is
 * the main module typed. The module and that program stay owned by one object, whose destructor
 * takes them down in order. Failure lines are read back from the enciphered log and go to stderr.
 */
#include "Build.h"

#include "DatabaseFolder.h"

#include "model/builder/KM_ModuleBuilder.h"
#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "model/items/KM_PublicItems.h"
#include "model/segments/KM_Segment.h"
#include "program/KP_Program.h"
#include "services/KS_Log.h"
#include "services/files/KS_FileCipher.h"
#include "services/mdb/KD_ModuleDefinition.h"
#include "services/mdb/KS_ModuleDatabase.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A number of the command line: decimal, or hexadecimal after "0x"; nothing else.
bool ParseNumber(const std::string& text, std::uint32_t limit, std::uint16_t& value) {
    if (text.empty()) {
        return false;
    }
    // At least one digit must follow the prefix: a bare "0x" is read as decimal and refused for
    // its "x". "0x1F" gives the digits "1F" and 31, while "010" has no prefix and gives ten, not
    // octal eight.
    const bool hex =
        text.size() > 2 && (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0);
    const std::string digits = hex ? text.substr(2) : text;
    // The digits are checked here because strtoul itself would take leading spaces and a sign.
    // Eight digits are at most 0xFFFFFFFF, which fits an unsigned long, so the conversion cannot
    // overflow; leading zeros count towards the eight.
    if (digits.empty() ||
        digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
            std::string::npos ||
        digits.size() > 8) {
        return false;
    }
    const unsigned long number = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
    // Callers pass 0xFFFF as the limit, so the cast below loses nothing. On every refusal the
    // value is left as it was.
    if (number > limit) {
        return false;
    }
    value = static_cast<std::uint16_t>(number);
    return true;
}

// Points the library's log at a folder of the tool's own for the build, keeping the lines of
// failures (types E, W and I) with their type letters.
class BuildLog {
public:
    BuildLog() {
        // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
        // array. If it fails, m_folder stays empty and the log is neither redirected nor reported.
        char pattern[] = "/tmp/kvt-mdb-build-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            m_folder = pattern;
        }
        m_log = CSingleton<KS_Log>::Instance();
        if (m_log != nullptr && !m_folder.empty()) {
            m_log->SetMsgFilter(KS_LogType::E | KS_LogType::W | KS_LogType::I);
            // ReportFailures finds the kind of a line by its bracketed letters, so they have to be
            // written out.
            m_log->EnableMsgTypeOutput(true);
            m_log->SetLogDirectory(m_folder);
            m_log->SetLogFile("Log.xml", false);
        }
    }
    ~BuildLog() {
        std::error_code ignored;
        if (!m_folder.empty()) {
            fs::remove_all(m_folder, ignored);
        }
    }
    BuildLog(const BuildLog&) = delete;
    BuildLog& operator=(const BuildLog&) = delete;

    // Closes the log and writes its failure lines to stderr: every warning and failure, and the
    // information lines that report an error.
    void ReportFailures() {
        if (m_log == nullptr || m_folder.empty()) {
            return;
        }
        // The file is closed before it is read back, so that lines still held by the log are in
        // it.
        m_log->CloseLogFile();
        std::string plain;
        if (!KS_FileCipher::DecipherFile((fs::path(m_folder) / "Log.xml").string(), plain)) {
            return;
        }
        std::istringstream lines(plain);
        std::string line;
        while (std::getline(lines, line)) {
            // A line counts only if its first character after the spaces is a bracket. For "  [W]
            // low" start is 2 and close is 4, so the letters are the one character "W" and the
            // text is "low".
            const std::size_t start = line.find_first_not_of(' ');
            if (start == std::string::npos || line[start] != '[') {
                continue;
            }
            const std::size_t close = line.find(']', start);
            if (close == std::string::npos) {
                continue;
            }
            const std::string letters = line.substr(start + 1, close - start - 1);
            const std::size_t textStart = line.find_first_not_of(' ', close + 1);
            const std::string text =
                textStart == std::string::npos ? std::string() : line.substr(textStart);
            // An information line passes only through its text, and the search minds case:
            // "Failed" matches, "failed" does not.
            const bool failure = letters.find_first_of("EW") != std::string::npos ||
                                 text.find("Error") != std::string::npos ||
                                 text.find("Failed") != std::string::npos;
            if (failure) {
                std::fprintf(stderr, "%s\n", text.c_str());
            }
        }
    }

private:
    std::string m_folder;
    KS_Log* m_log = nullptr;
};

void PrintModule(KM_Module& module) {
    KM_MapIterator walk;
    walk.Attach(module.GetItemMap());
    std::printf("module 0x%04" PRIX16 " version %" PRIu16 " type %" PRIu16 ": %zu items\n",
                module.GetModuleID(), module.GetVersion(), module.GetType(),
                module.GetItemMap().Size());
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        const KM_ItemABC* item = walk.GetCurrentItem();
        std::printf("0x%04" PRIX16 " %" PRId32 " %s\n", item->GetID(),
                    static_cast<std::int32_t>(item->GetItemType()), item->DebugName().c_str());
    }
    // The second walk reuses the iterator with a validator for segments; the static_cast below
    // depends on it letting nothing else through.
    KM_IsAValidator segments(ITEM_TYPE_SEGMENT);
    walk.SetValidator(&segments);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        const auto* segment = static_cast<const KM_Segment*>(walk.GetCurrentItem());
        std::printf("segment 0x%04" PRIX16 ":", segment->GetID());
        if (segment->HasData()) {
            std::printf(" ");
            for (std::uint32_t i = 0; i < segment->GetDataActualSize(); ++i) {
                std::printf("%02X", segment->Data()[i]);
            }
        }
        std::printf("\n");
    }
}

// The newest version of the module in the database, and the type: the one asked for when that
// version has it, else the version's first. False when the module has no definition.
bool NewestVersionAndType(KS_ModuleDatabase& database, std::uint16_t moduleId,
                          std::uint16_t wantedType, std::uint16_t& version, std::uint16_t& type) {
    KD_ModuleDefinition* definition = nullptr;
    if (!database.GetModuleDefinition(moduleId, definition)) {
        return false;
    }
    // The last index is taken as the newest version.
    const int versions = definition->GetNumVersions();
    bool found =
        versions > 0 && definition->GetVersionByIndex(versions - 1, version, nullptr, nullptr);
    if (found) {
        // The first type is the fallback, replaced when the loop meets the wanted one. With types
        // 1, 2 and 5, asking for 5 gives 5 and asking for 9 gives 1. A version whose first type
        // cannot be read makes the result false.
        found = definition->GetTypeByIndex(version, 0, type, nullptr, nullptr, nullptr);
        for (int index = 0; index < definition->GetNumTypes(version); ++index) {
            std::uint16_t declared = 0;
            if (definition->GetTypeByIndex(version, index, declared, nullptr, nullptr, nullptr) &&
                declared == wantedType) {
                type = declared;
            }
        }
    }
    // Pairs with the GetModuleDefinition above, and is reached whether or not a version and type
    // were found; the definition must not be used after it.
    database.FreeModuleDefinition(moduleId);
    return found;
}

// Phase 1, untyped, of the module's version with its database descriptor.
bool BuildUntyped(KS_ModuleDatabase& database, std::uint16_t moduleId, std::uint16_t version,
                  KM_Module*& module) {
    std::uint16_t descriptor[8];
    database.GetVersionDescriptor(moduleId, version, descriptor);
    // Set after the call, so that the first element holds the version asked for whatever the
    // database filled in.
    descriptor[0] = version;
    return KM_ModuleBuilder::BuildUntypedVersionOfModule(moduleId, descriptor, true, &module);
}

bool AddType(KM_Module* module, std::uint16_t type) {
    bool invalidValue = false;
    return KM_ModuleBuilder::AddTypeSpecificInformationToModule(module, type, true, &invalidValue);
}

} // namespace

DefaultModule::~DefaultModule() {
    // The module goes first, while the program it may point at still exists: m_program is released
    // only after this body has run.
    KM_ModuleBuilder::DestroyModule(&m_module);
    if (m_program != nullptr && m_program->NumModules() > 0) {
        // The program deletes its module without giving its definition back.
        CSingleton<KS_ModuleDatabase>::Instance()->FreeModuleDefinition(m_linkedId);
    }
}

bool DefaultModule::BuildLinkedModule(std::uint16_t linkedId, std::uint16_t type) {
    KS_ModuleDatabase& database = *CSingleton<KS_ModuleDatabase>::Instance();
    std::uint16_t version = 0;
    std::uint16_t linkedType = 0;
    KM_Module* linked = nullptr;
    // The steps run left to right and stop at the first failure, so linked may still be null when
    // it is handed to DestroyModule.
    if (!NewestVersionAndType(database, linkedId, type, version, linkedType) ||
        !BuildUntyped(database, linkedId, version, linked) || !AddType(linked, linkedType)) {
        KM_ModuleBuilder::DestroyModule(&linked);
        std::fprintf(stderr,
                     "kvt-mdb: module 0x%04" PRIX16 " takes its type from module 0x%04" PRIX16
                     ", which cannot be built\n",
                     m_module->GetModuleID(), linkedId);
        return false;
    }
    m_program = std::make_unique<KP_Program>();
    // From here the program owns the linked module, so it is no longer destroyed by hand.
    // m_linkedId is what the destructor uses to give back its definition.
    m_program->AddModule(linked);
    m_linkedId = linkedId;
    m_module->SetProgram(m_program.get());
    char text[96];
    std::snprintf(text, sizeof text, "module 0x%04" PRIX16 " version %" PRIu16 " type %" PRIu16,
                  linkedId, version, linkedType);
    m_typedBeside = text;
    return true;
}

int DefaultModule::Build(const std::string& folderText, const std::string& moduleText,
                         const std::string& versionText, const std::string& typeText) {
    std::uint16_t moduleId = 0;
    std::uint16_t version = 0;
    std::uint16_t type = 0;
    if (!ParseNumber(moduleText, 0xFFFF, moduleId) || !ParseNumber(versionText, 0xFFFF, version) ||
        !ParseNumber(typeText, 0xFFFF, type)) {
        std::fprintf(stderr, "kvt-mdb: MODID, VERSION and TYPE are numbers (0x for hexadecimal)\n");
        return 2;
    }
    KS_ModuleDatabase* database = UseDatabaseFolder(folderText);
    if (database == nullptr) {
        return 1;
    }

    BuildLog log;
    database->ScanModuleDatabase();
    // A failed type phase leaves m_module set, so the caller can still list the untyped items.
    bool built = BuildUntyped(*database, moduleId, version, m_module);
    if (built) {
        const KM_PublicLink* link = m_module->GetTypeParamLink();
        // The linked module has to be in place before AddType, which types this module with that
        // program set. If the link cannot be built, AddType is not tried.
        built = (link == nullptr || BuildLinkedModule(link->GetModuleID(), type)) &&
                AddType(m_module, type);
    }
    // Runs after a successful build too, so warnings can appear on stderr with status 0.
    log.ReportFailures();
    return built ? 0 : 1;
}

int BuildModule(const std::string& folderText, const std::string& moduleText,
                const std::string& versionText, const std::string& typeText) {
    DefaultModule module;
    const int status = module.Build(folderText, moduleText, versionText, typeText);
    if (module.Module() != nullptr) {
        PrintModule(*module.Module());
        // The status is checked as well because the text is set once the linked module is built,
        // and typing the main module can still fail after that.
        if (status == 0 && !module.TypedBeside().empty()) {
            std::printf("typed beside %s, as in a program that holds both\n",
                        module.TypedBeside().c_str());
        }
    }
    return status;
}
