/*
 * Builds module definitions as XML text in memory and writes them to disk enciphered, one file per
 * module. The text grows in a single string that each helper appends to, so the order of calls is
 * the order of the document, and an element opened by one helper may be closed by another. Records
 * refer to one another by Ids printed from the same block and parameter numbers, so a format
 * changed in one place must change wherever that Id is referenced. One kind of definition is
 * filled up to a size, the other follows a shape of blocks and parameters; both share the file
 * naming and the enciphered write.
 */
#include "ModuleDatabaseGenerator.h"

#include "services/files/KS_FileCipher.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

// Leaves the "Parameters" section, the module definition and the root element open;
// MakeModuleDefinition closes all three after the last parameter. The ID is printed in three
// forms: module 26 gives "MDF001a", "26" and "0x001A".
void AppendHead(std::string& text, std::uint16_t moduleId) {
    char head[1024];
    // Text beyond 1023 characters would be cut off without an error, so a longer head needs a
    // larger buffer.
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
    // The remainders keep the values in range however high the number goes. Number 4199 gets
    // address 103, default 99, and maxima 199 for version 1 and 249 for version 2: the default
    // stays below both limits, and both fit the 8-bit width. Addresses repeat after 4096
    // parameters, while the Ids stay distinct.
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

// printf into a string, for the generator's own literal formats.
__attribute__((format(printf, 2, 3))) void AppendFormatted(std::string& text, const char* format,
                                                           ...) {
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    // A result longer than 1023 characters is cut short silently, so each call has to stay under
    // that; long lists are therefore appended one record at a time.
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    text += line;
}

// Opens the root element and the module definition and leaves them open for the sections that
// follow. It declares version 1 alone, which is why the later records all carry Ver="1", and it
// defines the "HAdjust" handler that each segment names.
void AppendProgramModuleHead(std::string& text, const ProgramModuleShape& shape) {
    AppendFormatted(text,
                    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                    "<KVT_File xmlns=\"http://www.korvalt.example/Orvane/KVT_File/14-08-01\">\n"
                    "\t<FileInfo FileType=\"3\" FileVariant=\"0\" Name=\"MDF%04" PRIx16 "\" "
                    "Description=\"Generated program module (benchmark)\" "
                    "MajorVersion=\"0x0001\" MinorVersion=\"0x0000\" WriteName=\"kvt-bench\" "
                    "WriteDate=\"Mon Mar  3 10:00:00 2025\"/>\n"
                    "\t<ModuleDefinition ModID=\"0x%04" PRIX16 "\" Str=\"0\" "
                    "DefStr=\"Benchmark Program Module %04" PRIX16 "\">\n"
                    "\t\t<VersionName PrimaryVer=\"1\" Id=\"V1\" AcceptsVer=\"1\" Str=\"0\"/>\n"
                    "\t\t<Section Id=\"ModuleProperties\">\n"
                    "\t\t\t<Item Id=\"TypeZero\"><TypeNameRec Ver=\"1\" LookupValue=\"0\" "
                    "TypeNum=\"0\"/></Item>\n",
                    shape.moduleId, shape.moduleId, shape.moduleId);
    // The master is written first, then every bus-programmable module.
    AppendFormatted(text,
                    "\t\t\t<Item Id=\"PropRole\"><ModulePropertyWordsRec Ver=\"1\" "
                    "Type=\"All\" Property=\"%s\">0001</ModulePropertyWordsRec></Item>\n",
                    shape.master ? "IsMaster" : "BusProgrammable");
    // Percent signs that belong to the command strings are doubled because the text passes through
    // printf formatting: "%%PP%%1M" reaches the file as "%PP%1M". Only the TryLogon placeholder
    // takes an argument.
    AppendFormatted(text,
                    "\t\t\t<CommsProtocolRec Ver=\"1\" Protocol=\"QV\" TryLogon=\"%s\">\n"
                    "\t\t\t\t<CommsScripts EnterWrite=\"%%PP%%1M\" LeaveWrite=\"%%PS%%1M\" "
                    "Logon=\"%%P%%300TI%%G\" GetLogonStr=\"%%P%%300TI%%G\" Logoff=\"%%PO%%0R@\" "
                    "TestLogoff=\"%%P%%E#.%%2I\" TestLogon=\"%%P%%E?.%%2I\" "
                    "ResetComs=\"%%P%%NZ%%20W%%P\" EraseEvents=\"%%PX%%1M\" "
                    "OtherModule=\"%%PM%%4X%%0R@\" GoToMaster=\"%%PG%%0R@\"/>\n"
                    "\t\t\t</CommsProtocolRec>\n"
                    "\t\t</Section>\n"
                    "\t\t<Section Id=\"SegmentHandlers\">\n"
                    "\t\t\t<Item Id=\"HAdjust\"><SegmentHandlerRec Ver=\"1\" "
                    "HandlerType=\"AdjustType\" Variant=\"0\" Options=\"0\" Entries=\"0\" "
                    "User=\"0\"/></Item>\n"
                    "\t\t</Section>\n",
                    shape.master ? "true" : "false");
}

// One section of one item per block, made by the callback.
void AppendPerBlock(std::string& text, const char* section, int blocks,
                    void (*item)(std::string&, int, const ProgramModuleShape&),
                    const ProgramModuleShape& shape) {
    AppendFormatted(text, "\t\t<Section Id=\"%s\">\n", section);
    // Blocks count from 1 in every section, so block 1 yields Seg001, Blk001 and DG001 and the
    // references between them meet. A callback may add several records for its block, as the
    // parameters do.
    for (int block = 1; block <= blocks; ++block) {
        item(text, block, shape);
    }
    text += "\t\t</Section>\n";
}

// A program file keeps a block as 16-bit words and does not save one of an odd length, so an odd
// count of one-byte parameters leaves a spare byte at the segment's end.
void AppendSegment(std::string& text, int block, const ProgramModuleShape& shape) {
    // 20 parameters give a size of 20, 21 give 22.
    AppendFormatted(text,
                    "\t\t\t<Item Id=\"Seg%03d\"><SegmentRec Ver=\"1\" MaxSize=\"%d\" "
                    "Handler=\"HAdjust\" CanDefault=\"true\"/></Item>\n",
                    block, shape.paramsPerBlock + shape.paramsPerBlock % 2);
}

// The shape goes unused but keeps the signature AppendPerBlock calls. The number is decimal in the
// Ids and hexadecimal in the transfer command: block 26 is Blk026, Seg026 and 0x001A.
void AppendBlock(std::string& text, int block, const ProgramModuleShape&) {
    AppendFormatted(text,
                    "\t\t\t<Item Id=\"Blk%03d\"><BlockRec Ver=\"1\"><IdRefList><Ref "
                    "Id=\"Seg%03d\"/></IdRefList>"
                    "<TransferCmd Block=\"0x%04X\" SubBlock=\"0x0000\" "
                    "ReadCmd=\"%%300TU%%10W%%02X%%I\" WriteCmd=\"@%%10W%%02X%%I\"/>"
                    "<TransferFraming HasLEN=\"true\" HasCHK=\"true\"/></BlockRec></Item>\n",
                    block, block, static_cast<unsigned>(block));
}

void AppendTransferLists(std::string& text, const ProgramModuleShape& shape) {
    text += "\t\t<Section Id=\"TransferLists\">\n";
    // Both lists hold the same blocks in the same order. ListedBlocks compares these two device
    // names literally and merges the lists by ID, so a changed name would drop that list from its
    // walk.
    for (const char* device : {"Controller", "File"}) {
        AppendFormatted(text,
                        "\t\t\t<Item Id=\"TLProg%s\"><TransferListRec Ver=\"1\" "
                        "Device=\"%s\" TransferClass=\"Prog\">\n",
                        device, device);
        for (int block = 1; block <= shape.blocks; ++block) {
            AppendFormatted(text, "\t\t\t\t<Transfer BlockRef=\"Blk%03d\"/>\n", block);
        }
        text += "\t\t\t</TransferListRec></Item>\n";
    }
    text += "\t\t</Section>\n";
}

// Parameters fill the segment byte by byte from address 0, which leaves any padding byte last.
// Defaults vary with block and parameter but stay under the limit of 200: block 3, parameter 98
// gives (3 + 98) % 100 = 1.
void AppendBlockParameters(std::string& text, int block, const ProgramModuleShape& shape) {
    for (int param = 0; param < shape.paramsPerBlock; ++param) {
        AppendFormatted(text,
                        "\t\t\t<ItemParam Id=\"P%03d_%03d\" Str=\"0\"><Loc Ver=\"1\" "
                        "Seg=\"Seg%03d\" Addr=\"%d\" BitPos=\"0\" BitWidth=\"8\" "
                        "Default=\"%d\"/><Use Ver=\"1\" Type=\"All\" View=\"DMNSOPELF\" "
                        "Edit=\"DMNSOPELF\" AbsMin=\"0\" AbsMax=\"200\"/></ItemParam>\n",
                        block, param, block, param, (block + param) % 100);
    }
}

// Shows the block's parameters in address order; each Ref must print exactly as the Id in
// AppendBlockParameters.
void AppendDisplayGroup(std::string& text, int block, const ProgramModuleShape& shape) {
    AppendFormatted(text,
                    "\t\t\t<Item Id=\"DG%03d\"><DisplayGroupRec Ver=\"1\" Type=\"All\" "
                    "View=\"DMNSOPELF\" Edit=\"DMNSOPELF\" StrID=\"0\">\n",
                    block);
    for (int param = 0; param < shape.paramsPerBlock; ++param) {
        AppendFormatted(text,
                        "\t\t\t\t<AnaDisp Ver=\"1\" Ref=\"P%03d_%03d\" NameStr=\"0\" "
                        "InfoStr=\"0\"/>\n",
                        block, param);
    }
    text += "\t\t\t</DisplayGroupRec></Item>\n";
}

// Adds only an item, so it must be called while the "DisplayGroups" section is open. It ties the
// groups of all blocks together under "DGRoot", the target of the public root group.
void AppendRootGroup(std::string& text, const ProgramModuleShape& shape) {
    text += "\t\t\t<Item Id=\"DGRoot\"><DisplayGroupRec Ver=\"1\" Type=\"All\" "
            "View=\"DMNSOPELF\" Edit=\"DMNSOPELF\" StrID=\"0\">\n";
    for (int block = 1; block <= shape.blocks; ++block) {
        AppendFormatted(text, "\t\t\t\t<RefDisp Ver=\"1\" Type=\"All\" Ref=\"DG%03d\"/>\n", block);
    }
    text += "\t\t\t</DisplayGroupRec></Item>\n";
}

} // namespace

std::string MakeProgramModuleDefinition(const ProgramModuleShape& shape) {
    std::string text;
    AppendProgramModuleHead(text, shape);
    AppendPerBlock(text, "Segments", shape.blocks, &AppendSegment, shape);
    AppendPerBlock(text, "Blocks", shape.blocks, &AppendBlock, shape);
    AppendTransferLists(text, shape);
    AppendPerBlock(text, "Parameters", shape.blocks, &AppendBlockParameters, shape);
    text += "\t\t<Section Id=\"Icons\">\n\t\t\t<Item Id=\"DefaultIcon\"><IconRec Ver=\"1\" "
            "Type=\"All\" View=\"DMNSOPELF\" Edit=\"DMNSOPELF\" IconStr=\"6\"/></Item>\n"
            "\t\t</Section>\n";
    AppendPerBlock(text, "DisplayGroups", shape.blocks, &AppendDisplayGroup, shape);
    // AppendPerBlock has just closed the section, but the root group belongs inside it. This takes
    // the closing tag off again, 13 characters with its tabs and newline, and the tag is put back
    // after the root group. The literal must equal what AppendPerBlock appends, or the cut would
    // damage the last group.
    text.resize(text.size() - std::string("\t\t</Section>\n").size());
    AppendRootGroup(text, shape);
    text += "\t\t</Section>\n"
            "\t\t<Section Id=\"PublicTargets\">\n\t\t\t<Item Id=\"PTRootGroup\">"
            "<PublicTargetRec Ver=\"1\" Type=\"All\" PublicID=\"PublicRootDisplayGroup\" "
            "Target=\"DGRoot\"/></Item>\n\t\t</Section>\n"
            "\t</ModuleDefinition>\n</KVT_File>\n";
    return text;
}

namespace {

bool WriteEnciphered(const std::string& path, const std::string& text) {
    std::istringstream plain(text);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    // The flush brings out errors of still buffered bytes while they can be reported; the
    // destructor's close would swallow them.
    return file && AESBlockEncryptFile(&plain, &file) && file.flush();
}

// The folder comes without a trailing slash, as the name brings its own. Module 0x0D00 becomes
// "/MDF0d00.XMKV", with lower-case digits.
std::string DefinitionPath(const std::string& folder, std::uint16_t moduleId) {
    char name[32];
    std::snprintf(name, sizeof name, "/MDF%04" PRIx16 ".XMKV", moduleId);
    return folder + name;
}

} // namespace

std::vector<std::string> WriteProgramModuleDatabase(const std::string& folder,
                                                    const std::vector<ProgramModuleShape>& shapes) {
    std::vector<std::string> paths;
    // Paths follow the order of the shapes. Two shapes with one ID would write to the same file,
    // the later replacing the earlier. No shapes also gives an empty result, which
    // WriteGeneratedDatabase takes for failure.
    for (const ProgramModuleShape& shape : shapes) {
        const std::string path = DefinitionPath(folder, shape.moduleId);
        if (!WriteEnciphered(path, MakeProgramModuleDefinition(shape))) {
            return {};
        }
        paths.push_back(path);
    }
    return paths;
}

std::string MakeModuleDefinition(std::uint16_t moduleId, std::size_t approximateSize) {
    std::string text;
    // The extra room covers the record that crosses the target size and the closing tags, sparing
    // a reallocation at the end.
    text.reserve(approximateSize + 1024);
    AppendHead(text, moduleId);
    // The size is checked before each record, so the text passes the target by part of a record
    // and then the closing tags. A target smaller than the head yields no parameters.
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
        // IDs are 16 bits wide, so they are distinct only up to a count of 65535; index 65536
        // would become 0. Four padded hexadecimal digits make the order of the indices the order
        // of the names too.
        const auto moduleId = static_cast<std::uint16_t>(index);
        const std::string path = DefinitionPath(folder, moduleId);
        if (!WriteEnciphered(path, MakeModuleDefinition(moduleId, approximateSize))) {
            // Files written before the failure stay in the folder; only their paths are dropped.
            return {};
        }
        paths.push_back(path);
    }
    return paths;
}

} // namespace bench
