#include "ModuleDatabaseGenerator.h"

#include "services/files/KS_FileCipher.h"

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

void AppendHead(std::string& text, std::uint16_t moduleId) {
    char head[1024];
    std::snprintf(head, sizeof head,
                  "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                  "<KVT_File xmlns=\"http://www.korvalt.example/Orvane/KVT_File/14-08-01\">\n"
                  "\t<FileInfo FileType=\"3\" FileVariant=\"0\" Name=\"MDF%04" PRIx16 "\" "
                  "Description=\"Generated module %" PRIu16 " (benchmark)\" "
                  "MajorVersion=\"0x0001\" MinorVersion=\"0x0000\" WriteName=\"kvt-bench\" "
                  "WriteDate=\"Mon Mar  3 10:00:00 2025\"/>\n"
                  "\t<ModuleDefinition ModID=\"0x%04" PRIX16 "\" Str=\"0\" "
                  "DefStr=\"Benchmark Module %" PRIu16 "\" DatabaseVersion=\"%04" PRIx16
                  ".02.01\">\n"
                  "\t\t<VersionName PrimaryVer=\"1\" Id=\"V1\" AcceptsVer=\"1\" Str=\"0\" "
                  "InfoStr=\"0\"/>\n"
                  "\t\t<VersionName PrimaryVer=\"2\" Id=\"V2\" AcceptsVer=\"1-2\" Str=\"0\" "
                  "InfoStr=\"0\"/>\n"
                  "\t\t<Section Id=\"Parameters\">\n",
                  moduleId, moduleId, moduleId, moduleId, moduleId);
    text += head;
}

// One ordinary parameter: where it lies and how each version shows and limits it.
void AppendParameter(std::string& text, unsigned number) {
    char record[1024];
    std::snprintf(record, sizeof record,
                  "\t\t\t<ItemParam Id=\"Param%05u\" Str=\"0\">\n"
                  "\t\t\t\t<Loc Ver=\"1-2\" Seg=\"SegAdjust\" Addr=\"%u\" BitPos=\"0\" "
                  "BitWidth=\"8\" Default=\"%u\"/>\n"
                  "\t\t\t\t<Use Ver=\"1\" Type=\"All\" View=\"DMNSOPELF\" Edit=\"DOPLF\" "
                  "AbsMin=\"0\" AbsMax=\"%u\"/>\n"
                  "\t\t\t\t<Use Ver=\"2\" Type=\"All\" View=\"DMNSOPELF\" Edit=\"DOPF\" "
                  "AbsMin=\"0\" AbsMax=\"%u\"/>\n"
                  "\t\t\t</ItemParam>\n",
                  number, number % 4096, number % 100, 100 + number % 100, 200 + number % 50);
    text += record;
}

} // namespace

std::string MakeModuleDefinition(std::uint16_t moduleId, std::size_t approximateSize) {
    std::string text;
    text.reserve(approximateSize + 1024);
    AppendHead(text, moduleId);
    for (unsigned number = 0; text.size() < approximateSize; ++number) {
        AppendParameter(text, number);
    }
    text += "\t\t</Section>\n\t</ModuleDefinition>\n</KVT_File>\n";
    return text;
}

std::vector<std::string> WriteModuleDatabase(const std::string& folder, std::size_t count,
                                             std::size_t approximateSize) {
    std::vector<std::string> paths;
    for (std::size_t index = 1; index <= count; ++index) {
        const auto moduleId = static_cast<std::uint16_t>(index);
        char name[32];
        std::snprintf(name, sizeof name, "/MDF%04" PRIx16 ".XMKV", moduleId);
        const std::string path = folder + name;
        std::istringstream plain(MakeModuleDefinition(moduleId, approximateSize));
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        if (!file || !AESBlockEncryptFile(&plain, &file) || !file.flush()) {
            return {};
        }
        paths.push_back(path);
    }
    return paths;
}

} // namespace bench
