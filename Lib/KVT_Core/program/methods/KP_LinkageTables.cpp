/*
 * Moves the linkages of a program between a list of output and input pairs and the tables inside
 * the receiving modules, in both directions. ExtractLinkages empties the list and fills it module
 * by module; ApplyLinkages clears the tables and consumes the list, erasing a linkage once it is
 * placed, so leftovers mean failure. A receiver keeps either a PID table with a 466 table whose
 * rows point at PID rows, or an MLT with a linkage table split into one group per sender. Tables
 * hold NV numbers while the list holds item IDs. A failure returns false without undoing what was
 * already written.
 */
#include "program/methods/KP_LinkageTables.h"

#include "model/items/KM_ItemIterator.h"
#include "model/items/KM_Module.h"
#include "model/items/KM_NetVar.h"
#include "model/segments/KM_Table.h"
#include "program/KP_Program.h"
#include "program/methods/KP_MethodsShared.h"
#include "services/KP_Errors.h"

#include <algorithm>
#include <functional>
#include <string>

#define METHODS_VERIFY(typeBits, ...)                                                              \
    KS_VERIFY_MSG(KP_MethodsShared::kLogSource, typeBits, __VA_ARGS__)

namespace {

using KP_ProgramMethods::kNVInput;
using KP_ProgramMethods::kNVOutput;

// These two properties belong to the sending module, while the flags they mirror are kept in the
// receiver's PID table: extraction sets the properties from the row, and a new row takes its flags
// from them.
constexpr std::uint32_t kNotCriticalProperty = 4;
constexpr std::uint32_t kNoTPNSupportProperty = 5;

// Logs the failure line; every failure of these operations logs one or more.
bool Failed(const char* line) {
    // The line goes in as an argument, not as the format, so a percent sign in it would be printed
    // as it stands.
    METHODS_LOG(KS_LogType::E, "%s", line);
    return false;
}

// The tables of one layout that a module publishes; null members when it lacks one.
struct PIDLayout {
    KM_Table* pid = nullptr;
    KM_Table* table466 = nullptr;

    // Half a layout does not count: with one table missing, the module is treated as not keeping
    // this layout at all.
    bool Present() const { return pid != nullptr && table466 != nullptr; }
};

struct KeyLayout {
    KM_Table* mlt = nullptr;
    KM_Table* linkage = nullptr;
    KM_Table* nvAttributes = nullptr;

    // The attributes table has to be published as well before the module counts as keeping this
    // layout.
    bool Present() const { return mlt != nullptr && linkage != nullptr && nvAttributes != nullptr; }
};

KM_Table* PublicTable(KM_Module& module, const char* publicName) {
    KM_ItemABC* item = module.FindPublicItem(publicName);
    // The type is checked before the cast, so a public item of another kind under that name counts
    // as a missing table.
    return item != nullptr && item->GetItemType() == ITEM_TYPE_TABLE ? static_cast<KM_Table*>(item)
                                                                     : nullptr;
}

PIDLayout FindPIDLayout(KM_Module& module) {
    return {PublicTable(module, "PublicPIDTable"), PublicTable(module, "Public466Table")};
}

KeyLayout FindKeyLayout(KM_Module& module) {
    return {PublicTable(module, "PublicMLTTable"), PublicTable(module, "PublicLinkageTable"),
            PublicTable(module, "PublicNVAttributesTable")};
}

using KP_MethodsShared::ModuleOfId;

void AddModuleDetails(KP_ErrorInfoScope& scope, const KM_Module& module) {
    std::string name;
    std::string typeName;
    module.GetModuleStrings(&name, &typeName, nullptr);
    scope.AddText("Module:", name);
    scope.AddText("Type:", typeName);
}

// The item of that ID when it is a network variable; null otherwise.
KM_NetVar* NetVarOf(const KM_Module& module, std::uint16_t itemId) {
    KM_ItemABC* item = module.GetItem(itemId);
    // The cast is valid only behind this type check; an ID that belongs to another kind of item
    // gives null, the same as an unknown ID.
    return item != nullptr && item->GetItemType() == ITEM_TYPE_NET_VAR
               ? static_cast<KM_NetVar*>(item)
               : nullptr;
}

// The attribute words of the output NV; all zero when the item is not a network variable.
KM_NVAttributes OutputAttributes(const KM_Module& sender, std::uint16_t itemId) {
    KM_NVAttributes attributes;
    if (const KM_NetVar* netVar = NetVarOf(sender, itemId)) {
        netVar->GetNVAttributes(attributes);
    }
    return attributes;
}

// What the tables identify an NV by. Direction is part of the key, so FindNVItemID needs both
// values to pick an item.
struct NVKey {
    std::uint32_t direction = 0;
    std::uint16_t number = 0;
};

NVKey KeyOf(const KM_NetVar& netVar) {
    NVKey key;
    netVar.GetNVKey(key.direction, key.number);
    return key;
}

// The first linkage of the list that the predicate accepts, or the end.
template <typename Accept>
KP_NetLinkList::iterator FirstLink(KP_NetLinkList& links, Accept accept) {
    return std::find_if(links.begin(), links.end(), accept);
}

// Whether the output NV is one and the input NV is one.
bool DirectionsMatch(const KM_NetVar& output, const KM_NetVar& input) {
    return KeyOf(output).direction == kNVOutput && KeyOf(input).direction == kNVInput;
}

// Both ends of a linkage.
struct LinkEnds {
    std::uint16_t outModule = 0;
    std::uint16_t outItem = 0;
    std::uint16_t inModule = 0;
    std::uint16_t inItem = 0;
};

// Reads both ends at once, so that the predicates and the placing functions can compare modules
// and items without separate calls.
LinkEnds EndsOf(const KP_NetLink& link) {
    LinkEnds ends;
    link.GetOutput(ends.outModule, ends.outItem);
    link.GetInput(ends.inModule, ends.inItem);
    return ends;
}

// Selects the log line in AppendLink; the linkage itself is built the same way for both layouts.
enum class Layout { PID, Key };

// Appends the linkage a table row names: the output NV of that number in the sender, the input
// NV of that number in the receiver, and the output's attributes. False when either is missing.
bool AppendLink(Layout layout, KM_Module& sender, std::uint16_t outNumber, KM_Module& receiver,
                std::uint16_t inNumber, KP_NetLinkList& links) {
    std::uint16_t outItem = 0;
    std::uint16_t inItem = 0;
    // Both lookups come before the list is touched, so a false return leaves the list as it was.
    if (!KP_ProgramMethods::FindNVItemID(&sender, kNVOutput, outNumber, outItem) ||
        !KP_ProgramMethods::FindNVItemID(&receiver, kNVInput, inNumber, inItem)) {
        return false;
    }
    if (layout == Layout::PID) {
        METHODS_VERIFY(KS_LogType::E,
                       "ExtractLinkagesFromPIDAnd466: Out: 0x%.4X %d  In: 0x%.4X %d \n",
                       sender.GetModuleID(), outNumber, receiver.GetModuleID(), inNumber);
    } else {
        METHODS_VERIFY(KS_LogType::E, "ExtractLinkagesFromKey: Out: 0x%.4X %d  In: 0x%.4X %d \n",
                       sender.GetModuleID(), outNumber, receiver.GetModuleID(), inNumber);
    }
    // The linkage holds item IDs, not the NV numbers of the table row, and its attributes come
    // from the output side.
    links.emplace_back(sender.GetModuleID(), outItem, receiver.GetModuleID(), inItem,
                       OutputAttributes(sender, outItem));
    return true;
}

// The first word of the module's words property, when it has one.
bool FirstPropertyWord(KM_Module& module, std::uint32_t propertyId, std::uint16_t& word) {
    // Asks first whether the property exists, so that a missing property is reported as false
    // rather than as a word of 0.
    if (!module.GetModuleProperty(propertyId)) {
        return false;
    }
    word = 0;
    return module.GetModuleProperty(propertyId, &word, 1, nullptr);
}

void SetFlagProperty(KM_Module& module, std::uint32_t propertyId, bool flag) {
    // Stored as exactly 1 or 0, which WritePIDFlags turns back into the same column value.
    const std::uint16_t word = flag ? 1 : 0;
    module.SetModuleProperty(propertyId, &word, 1);
}

// A new PID row takes the sender's flags from its module properties 4 and 5, for the columns
// the table keeps.
void WritePIDFlags(KM_Module& sender, KM_Table& pidTable, int row) {
    std::uint16_t word = 0;
    if (pidTable.HasOptionBit0()) {
        // Zero is written first because ClearPIDLayout removes only addresses: a reused row could
        // still carry the flag of the sender that held it before, and a sender without the
        // property would inherit it.
        pidTable.SetColumn1Byte(row, 0);
        if (FirstPropertyWord(sender, kNotCriticalProperty, word)) {
            // The property may hold any word; the column gets 1 for each nonzero value, so a word
            // of 5 is stored as 1 while the log shows 5.
            pidTable.SetColumn1Byte(row, word != 0 ? 1 : 0);
            METHODS_LOG(KS_LogType::V,
                        "AddLinkagesToPIDAnd466: ModID 0x%.4X setting NotCriticalFlag = %d\n",
                        sender.GetModuleID(), word);
        }
    }
    if (pidTable.HasOptionBit1()) {
        // Reset for the same reason as the first flag column, and likewise only when the table
        // keeps this column.
        pidTable.SetColumn2Byte(row, 0);
        if (FirstPropertyWord(sender, kNoTPNSupportProperty, word)) {
            pidTable.SetColumn2Byte(row, word != 0 ? 1 : 0);
            METHODS_LOG(KS_LogType::V,
                        "AddLinkagesToPIDAnd466: ModID 0x%.4X setting NoTPNSupportFlag = %d\n",
                        sender.GetModuleID(), word);
        }
    }
}

// The PID row of the sender, added (with its flags) when the table has none yet; false with the
// log line when there is no room.
bool PIDRowOf(KM_Module& sender, KM_Table& pidTable, int& row) {
    // A sender takes one PID row however many linkages it has. When the row already exists its
    // flags are left alone.
    if (pidTable.FindAddressRow(sender.GetModuleID(), row)) {
        return true;
    }
    if (!pidTable.AddAddressRow(sender.GetModuleID(), row)) {
        return Failed("AddLinkagesToPIDAnd466: unable to add ModID to PID Table\n");
    }
    // Must follow the adding of the row, since only then is the row number known.
    WritePIDFlags(sender, pidTable, row);
    return true;
}

// Places one linkage into the receiver's PID and 466 tables.
bool AddOneLinkToPIDAnd466(const KP_Program& program, KM_Module& receiver, const KP_NetLink& link,
                           KM_Table& pidTable, KM_Table& table466) {
    const LinkEnds ends = EndsOf(link);
    KM_Module* sender = ModuleOfId(program, ends.outModule);
    // The sender is tested before its item is looked up; a missing sender then fails through the
    // same check as a missing output NV.
    const KM_NetVar* output = sender == nullptr ? nullptr : NetVarOf(*sender, ends.outItem);
    const KM_NetVar* input = NetVarOf(receiver, ends.inItem);
    if (output == nullptr || input == nullptr) {
        // No line is logged here; AddLinkagesToPIDAnd466 logs one when it gets the false.
        return false;
    }
    int pidRow = -1;
    // The row is obtained before the directions are compared, so a linkage refused below may
    // already have added its sender to the PID table.
    if (!PIDRowOf(*sender, pidTable, pidRow)) {
        return false;
    }
    if (!DirectionsMatch(*output, *input)) {
        return Failed("AddLinkagesToPIDAnd466: output and input NV directions do not match\n");
    }
    // The first column is the sender's PID row, not its module ID. For a sender in PID row 2 with
    // output number 7 and input number 12, the entry is 2, 7, 12, and extraction finds it by
    // matching the 2. Reordering PID rows would therefore break the 466 entries.
    if (!table466.AddRowOfThree(static_cast<std::uint32_t>(pidRow), KeyOf(*output).number,
                                KeyOf(*input).number)) {
        return Failed("AddLinkagesToPIDAnd466: unable to add entry to 466 Table\n");
    }
    return true;
}

// Places one linkage into row of the linkage table.
bool AddOneLinkToLinkageTable(KM_Module& sender, KM_Module& keyModule, const KP_NetLink& link,
                              KM_Table& linkageTable, int row) {
    // The row written here names no sender: which module the output belongs to follows only from
    // the MLT group that the row lies in. The caller must therefore pass a row inside the right
    // group.
    const LinkEnds ends = EndsOf(link);
    const KM_NetVar* output = NetVarOf(sender, ends.outItem);
    if (output == nullptr) {
        return Failed("AddLinksToLinkageTable: output NV doesn't exist\n");
    }
    const KM_NetVar* input = NetVarOf(keyModule, ends.inItem);
    if (input == nullptr) {
        return Failed("AddLinksToLinkageTable: input NV doesn't exist\n");
    }
    if (!DirectionsMatch(*output, *input)) {
        return Failed("AddLinksToLinkageTable: output and input NV directions do not match\n");
    }
    if (!linkageTable.SetRowOfTwo(row, KeyOf(*output).number, KeyOf(*input).number)) {
        return Failed("AddLinksToLinkageTable: unable to add entry to Linkage Table\n");
    }
    return true;
}

void ClearPIDLayout(const PIDLayout& layout) {
    // Only the addresses go: a row's flags stay until the row is used again.
    for (int row = 0; row < layout.pid->GetNumRows(); ++row) {
        // Rows whose 16-bit address is already zero are passed over; the others lose their address
        // and nothing else.
        if (static_cast<std::uint16_t>(layout.pid->GetAddress(row)) != 0) {
            layout.pid->ClearRowOfOne(row);
        }
    }
    for (int row = 0; row < layout.table466->GetNumRows(); ++row) {
        // These rows refer to PID rows by number, so they have to go together with the addresses;
        // an old row left behind would be read as a linkage of whichever sender gets that PID row
        // next.
        layout.table466->ClearRowOfThree(row);
    }
}

void ClearKeyLayout(const KeyLayout& layout) {
    // AddLinkagesToKey leaves both tables cut down to the rows it used. They are grown to their
    // maximum before clearing, since otherwise a larger set of linkages would find no room and
    // rows beyond the present size would not be cleared.
    layout.mlt->SizeSegmentToTable(static_cast<int>(layout.mlt->GetMaxRows()));
    for (int row = 0; row < layout.mlt->GetNumRows(); ++row) {
        layout.mlt->ClearRowOfOne(row);
    }
    // The rows between groups are not written later, so this clearing is also what leaves them
    // empty.
    layout.linkage->SizeSegmentToTable(static_cast<int>(layout.linkage->GetMaxRows()));
    for (int row = 0; row < layout.linkage->GetNumRows(); ++row) {
        layout.linkage->ClearRowOfTwo(row);
    }
}

// Clears the module's tables of whichever layout it keeps and writes its linkages into them.
bool ApplyToModule(KP_Program& program, KM_Module& module, KP_NetLinkList& links) {
    const PIDLayout pid = FindPIDLayout(module);
    // The PID layout is tried first and wins if a module has both. ExtractFromModule uses the same
    // order, which it must, so that linkages are read from the tables they were written to.
    if (pid.Present()) {
        ClearPIDLayout(pid);
        return KP_ProgramMethods::AddLinkagesToPIDAnd466(&program, &module, links, pid.pid,
                                                         pid.table466);
    }
    const KeyLayout key = FindKeyLayout(module);
    if (key.Present()) {
        ClearKeyLayout(key);
        return KP_ProgramMethods::AddLinkagesToKey(&program, &module, links, key.mlt, key.linkage,
                                                   key.nvAttributes);
    }
    // A module with neither layout is no failure in itself. Linkages that name it as receiver stay
    // in the list, and ApplyLinkages fails on them at the end.
    return true;
}

// Runs the step on each module in list order until one fails; no program, or a position the
// program cannot hand out, fails.
bool EveryModule(KP_Program* program, const std::function<bool(KM_Module&)>& step) {
    if (program == nullptr) {
        return false;
    }
    for (int index = 0; index < program->NumModules(); ++index) {
        KM_Module* module = nullptr;
        // The step runs only after the pointer was checked, so it may take the module by
        // reference. Modules after the first failure are not visited.
        if (!program->GetModulePtr(index, module) || module == nullptr || !step(*module)) {
            return false;
        }
    }
    return true;
}

// Reads the linkages for which this module is the receiver; senders are found through the tables.
// A module with neither layout adds nothing and succeeds.
bool ExtractFromModule(KP_Program& program, KM_Module& module, KP_NetLinkList& links) {
    const PIDLayout pid = FindPIDLayout(module);
    if (pid.Present()) {
        return KP_ProgramMethods::ExtractLinkagesFromPIDAnd466(&program, &module, pid.pid,
                                                               pid.table466, links);
    }
    const KeyLayout key = FindKeyLayout(module);
    if (key.Present()) {
        return KP_ProgramMethods::ExtractLinkagesFromKey(&program, &module, key.mlt, key.linkage,
                                                         key.nvAttributes, links);
    }
    return true;
}

// Adds the group of one sending module at firstRow of the linkage table; its MLT row then holds
// the group's end row.
bool AddGroup(KP_Program& program, std::uint16_t senderId, KM_Module& keyModule,
              KP_NetLinkList& links, KM_Table& mlt, KM_Table& linkageTable, int mltRow,
              std::uint32_t& nextStart) {
    // On entry nextStart is the group's first row, and on success it is the first row of the next
    // group; on failure it is unchanged.
    std::uint32_t count = 0;
    if (!KP_ProgramMethods::AddLinksToLinkageTable(&program, senderId, keyModule.GetModuleID(),
                                                   links, &linkageTable, nextStart, count)) {
        return false;
    }
    // An end row the MLT's column cannot hold would send the reader into another group.
    if (!mlt.SetColumn1(mltRow, nextStart + count)) {
        return Failed("AddLinkagesToKey: unable to set end row in MLT Table\n");
    }
    // The extra row separates the groups. Starting at 0 with 3 linkages, rows 0 to 2 are filled,
    // the end row is 3 and the next group starts at 4. ExtractLinkagesFromKey steps over the same
    // row, so the two must change together.
    nextStart += count + 1;
    return true;
}

} // namespace

namespace KP_ProgramMethods {

void GetMasterModID(const KP_Program* program, std::uint16_t& moduleId) {
    // Zero is the answer for no program and for a program in which no module has the master
    // property.
    moduleId = 0;
    if (program == nullptr) {
        return;
    }
    for (KM_Module* module : KP_MethodsShared::ModulesOf(*program)) {
        // The mere presence of the property marks the master, whatever its value, and the first
        // module that has it is taken.
        if (module->GetModuleProperty(KP_Program::kMasterProperty)) {
            moduleId = module->GetModuleID();
            return;
        }
    }
}

// Turns the NV number of a table row into the item ID that a linkage needs. The first network
// variable with this direction and number is taken; without a match the ID is 0 and the result
// false.
bool FindNVItemID(KM_Module* module, std::uint32_t direction, std::uint16_t nvNumber,
                  std::uint16_t& itemId) {
    KP_ErrorInfoScope scope("KP_ProgramMethods::FindNVItemID");
    itemId = 0;
    scope.AddInfo("LV", nvNumber);
    if (module == nullptr) {
        return false;
    }
    AddModuleDetails(scope, *module);
    // The validator limits the walk to network variables, and the cast in the loop depends on
    // that. It is passed by address, so it has to live as long as the walk does.
    const KM_IsAValidator netVars(ITEM_TYPE_NET_VAR);
    KM_MapIterator walk(module->GetItemMap());
    walk.SetValidator(&netVars);
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        const NVKey key = KeyOf(*static_cast<const KM_NetVar*>(walk.GetCurrentItem()));
        if (key.direction == direction && key.number == nvNumber) {
            itemId = walk.GetCurrentItem()->GetID();
            scope.SetSuccess();
            return true;
        }
    }
    return false;
}

bool ExtractLinkages(KP_Program* program, KP_NetLinkList& links) {
    KP_ErrorInfoScope scope("KP_ProgramMethods::ExtractLinkages");
    // Earlier content is dropped, so the list holds only what this run finds. After a failure it
    // may hold the linkages gathered before the failing module.
    links.clear();
    if (!EveryModule(program, [&](KM_Module& module) {
            return ExtractFromModule(*program, module, links);
        })) {
        return Failed("ExtractLinkages: failed\n");
    }
    METHODS_LOG(KS_LogType::I, "ExtractLinkages: succeeded\n");
    scope.SetSuccess();
    return true;
}

// Rebuilds the linkages into one receiver: the PID table names the senders, and the 466 rows that
// carry a sender's PID row number name its NVs. New linkages are appended, so the list may already
// hold those of other modules.
bool ExtractLinkagesFromPIDAnd466(KP_Program* program, KM_Module* receiver, KM_Table* pidTable,
                                  KM_Table* table466, KP_NetLinkList& links) {
    METHODS_LOG(KS_LogType::T, "ExtractLinkagesFromPIDAnd466:\n");
    KP_ErrorInfoScope scope("KP_ProgramMethods::ExtractLinkagesFromPIDAnd466");
    if (program == nullptr || receiver == nullptr || pidTable == nullptr || table466 == nullptr) {
        return Failed("ExtractLinkagesFromPIDAnd466: failed \n");
    }
    AddModuleDetails(scope, *receiver);
    int count = 0;
    for (int pidRow = 0; pidRow < pidTable->CountUsedRows(); ++pidRow) {
        const auto senderId = static_cast<std::uint16_t>(pidTable->GetAddress(pidRow));
        KM_Module* sender = ModuleOfId(*program, senderId);
        // A sender that is not in the program is not an error; its linkages are left out and the
        // remaining rows are still read. An NV missing in a known sender or in the receiver, by
        // contrast, fails the extraction.
        if (sender == nullptr) {
            METHODS_LOG(KS_LogType::I,
                        "ExtractLinkagesFromPIDAnd466: can't find module 0x%.4X - ignoring\n",
                        senderId);
            continue;
        }
        if (pidTable->HasOptionBit0()) {
            // Puts the row's flag back on the sender as a property. Where the table keeps no such
            // column, the property is left untouched instead of being set to 0.
            SetFlagProperty(*sender, kNotCriticalProperty, pidTable->HasColumn1(pidRow));
        }
        if (pidTable->HasOptionBit1()) {
            SetFlagProperty(*sender, kNoTPNSupportProperty, pidTable->HasColumn2(pidRow));
        }
        // The 466 table is scanned in full for each known sender, because its rows need not be
        // grouped. The list is thus ordered by PID row and not by 466 row.
        for (int row = 0; row < table466->GetNumRows(); ++row) {
            std::uint32_t rowOfSender = 0;
            std::uint16_t outNumber = 0;
            std::uint16_t inNumber = 0;
            // Rows that give no entry and rows of other senders are both skipped; neither ends the
            // scan, so gaps are allowed.
            if (!table466->GetRowOfThree(row, rowOfSender, outNumber, inNumber) ||
                rowOfSender != static_cast<std::uint32_t>(pidRow)) {
                continue;
            }
            if (!AppendLink(Layout::PID, *sender, outNumber, *receiver, inNumber, links)) {
                return Failed("ExtractLinkagesFromPIDAnd466: failed \n");
            }
            ++count;
        }
    }
    METHODS_LOG(KS_LogType::I, "ExtractLinkagesFromPIDAnd466: extracted %d linkages from 0x%.4X\n",
                count, receiver->GetModuleID());
    scope.SetSuccess();
    return true;
}

// Reads one group of linkage rows per used MLT row. The MLT holds only where a group ends, so its
// start follows from the end of the group before, and the MLT rows must be read in order.
bool ExtractLinkagesFromKey(KP_Program* program, KM_Module* keyModule, KM_Table* mltTable,
                            KM_Table* linkageTable, KM_Table* /*nvAttributesTable*/,
                            KP_NetLinkList& links) {
    METHODS_LOG(KS_LogType::T, "ExtractLinkagesFromKey:\n");
    KP_ErrorInfoScope scope("KP_ProgramMethods::ExtractLinkagesFromKey");
    if (program == nullptr || keyModule == nullptr || mltTable == nullptr ||
        linkageTable == nullptr) {
        return Failed("ExtractLinkagesFromKey: failed \n");
    }
    AddModuleDetails(scope, *keyModule);
    int count = 0;
    std::uint32_t start = 0;
    for (int mltRow = 0; mltRow < mltTable->CountUsedRows(); ++mltRow) {
        const auto senderId = static_cast<std::uint16_t>(mltTable->GetAddress(mltRow));
        // The end row is exclusive. With ends 3 and 6, the groups are rows 0 to 2 and rows 4 to 5,
        // and row 3 lies between them.
        const std::uint32_t end = mltTable->GetColumn1(mltRow);
        KM_Module* sender = ModuleOfId(*program, senderId);
        if (sender == nullptr) {
            METHODS_LOG(KS_LogType::I,
                        "ExtractLinkagesFromKey: can't find module 0x%.4X - ignoring\n", senderId);
        }
        // Rows past the table's end hold nothing.
        const std::uint32_t stop =
            std::min(end, static_cast<std::uint32_t>(linkageTable->GetNumRows()));
        // For an unknown sender the loop body is never entered, but the MLT row still counts
        // below, because the next group starts after this one.
        for (std::uint32_t row = start; sender != nullptr && row < stop; ++row) {
            std::uint16_t outNumber = 0;
            std::uint16_t inNumber = 0;
            // An empty row inside a group is passed over and does not end the group.
            if (!linkageTable->GetRowOfTwo(static_cast<int>(row), outNumber, inNumber)) {
                continue;
            }
            if (!AppendLink(Layout::Key, *sender, outNumber, *keyModule, inNumber, links)) {
                return Failed("ExtractLinkagesFromKey: failed \n");
            }
            ++count;
        }
        // Taken from the stored end, not from the limited stop, so that the start follows the MLT
        // even where the table is shorter.
        start = end + 1;
    }
    METHODS_LOG(KS_LogType::I, "ExtractLinkagesFromKey: extracted %d linkages from 0x%.4X\n", count,
                keyModule->GetModuleID());
    scope.SetSuccess();
    return true;
}

// Consumes the caller's list: on success it is empty. A caller that still needs the linkages has
// to keep a copy.
bool ApplyLinkages(KP_Program* program, KP_NetLinkList& links) {
    KP_ErrorInfoScope scope("KP_ProgramMethods::ApplyLinkages");
    if (!EveryModule(program,
                     [&](KM_Module& module) { return ApplyToModule(*program, module, links); })) {
        return Failed("ApplyLinkages: failed\n");
    }
    // What is left names a receiver that is not in the program or that keeps neither layout. The
    // tables have been written by then, but the call still fails, since these linkages would
    // otherwise be lost unnoticed.
    if (!links.empty()) {
        METHODS_LOG(KS_LogType::E, "ApplyLinkages: unable to apply %d linkages\n",
                    static_cast<int>(links.size()));
        return Failed("ApplyLinkages: failed\n");
    }
    METHODS_LOG(KS_LogType::I, "ApplyLinkages: succeeded\n");
    scope.SetSuccess();
    return true;
}

bool AddLinkagesToPIDAnd466(KP_Program* program, KM_Module* receiver, KP_NetLinkList& links,
                            KM_Table* pidTable, KM_Table* table466) {
    METHODS_LOG(KS_LogType::T, "AddLinkagesToPIDAnd466:\n");
    KP_ErrorInfoScope scope("KP_ProgramMethods::AddLinkagesToPIDAnd466");
    if (program == nullptr || receiver == nullptr || pidTable == nullptr || table466 == nullptr) {
        return Failed("AddLinkagesToPIDAnd466: failed \n");
    }
    AddModuleDetails(scope, *receiver);
    const std::uint16_t receiverId = receiver->GetModuleID();
    int count = 0;
    // Only linkages into this receiver are taken; those of other modules stay in the list for
    // their own turn.
    const auto intoReceiver = [&](const KP_NetLink& l) { return EndsOf(l).inModule == receiverId; };
    // The search starts anew after every erase, so no iterator is used once its linkage is gone.
    for (auto link = FirstLink(links, intoReceiver); link != links.end();
         link = FirstLink(links, intoReceiver)) {
        // A linkage is erased only after it was placed, so the one that failed is still in the
        // list. Returning at once also keeps the loop from finding it again without end.
        if (!AddOneLinkToPIDAnd466(*program, *receiver, *link, *pidTable, *table466)) {
            return Failed("AddLinkagesToPIDAnd466: failed \n");
        }
        links.erase(link);
        ++count;
    }
    METHODS_LOG(KS_LogType::I, "AddLinkagesToPIDAnd466: added %d linkages to module 0x%.4X\n",
                count, receiverId);
    scope.SetSuccess();
    return true;
}

// Writes the master's group first and then one group for each other sender, in the order in which
// the list first names them. It expects cleared tables at full size, as ClearKeyLayout leaves
// them: an old address still in the MLT would make its sender look finished, and its linkages
// would stay in the list.
bool AddLinkagesToKey(KP_Program* program, KM_Module* keyModule, KP_NetLinkList& links,
                      KM_Table* mltTable, KM_Table* linkageTable, KM_Table* /*nvAttributesTable*/) {
    METHODS_LOG(KS_LogType::T, "AddLinkagesToKey:\n");
    KP_ErrorInfoScope scope("KP_ProgramMethods::AddLinkagesToKey");
    if (program == nullptr || keyModule == nullptr || mltTable == nullptr ||
        linkageTable == nullptr) {
        return Failed("AddLinkagesToKey: failed\n");
    }
    AddModuleDetails(scope, *keyModule);
    const std::uint16_t keyId = keyModule->GetModuleID();
    std::uint16_t masterId = 0;
    GetMasterModID(program, masterId);
    std::uint32_t nextStart = 0;
    // MLT row 0 belongs to the master even when it sends nothing. Its group is then empty, with
    // end row 0, and the next group starts at row 1.
    if (!mltTable->SetAddress(0, masterId) ||
        !AddGroup(*program, masterId, *keyModule, links, *mltTable, *linkageTable, 0, nextStart)) {
        return Failed("AddLinkagesToKey: failed\n");
    }
    int mltRow = 1;
    const auto needsGroup = [&](const KP_NetLink& l) {
        int row = -1;
        // A sender already in the MLT has had all its linkages to this module moved out by its
        // group, so only senders without a row need one. This test also ends the loop, since each
        // pass adds an address.
        return EndsOf(l).inModule == keyId && !mltTable->FindAddressRow(EndsOf(l).outModule, row);
    };
    for (auto link = FirstLink(links, needsGroup); link != links.end();
         link = FirstLink(links, needsGroup)) {
        // The ID is copied out before AddGroup, which erases the linkage that the iterator points
        // to.
        const std::uint16_t senderId = EndsOf(*link).outModule;
        // A group without its MLT row would be written where no reader finds it: an MLT with
        // no room left fails rather than drop the sender's linkages.
        if (!mltTable->SetAddress(mltRow, senderId) ||
            !AddGroup(*program, senderId, *keyModule, links, *mltTable, *linkageTable, mltRow,
                      nextStart)) {
            return Failed("AddLinkagesToKey: failed\n");
        }
        ++mltRow;
    }
    // Counted after the last group was added, so the master's row and the other senders' rows are
    // kept and the unused ones cut off.
    const int mltRows = mltTable->CountUsedRows();
    if (!mltTable->SizeSegmentToTable(mltRows)) {
        METHODS_LOG(KS_LogType::E, "AddLinkagesToKey: failed to resize MLT Table to %d\n", mltRows);
        return Failed("AddLinkagesToKey: failed\n");
    }
    // Every group up to the last one's end, separators included, so that each reads back whole.
    const int linkageRows = static_cast<int>(nextStart) - 1;
    if (!linkageTable->SizeSegmentToTable(linkageRows)) {
        METHODS_LOG(KS_LogType::E, "AddLinkagesToKey: failed to resize Linkage Table to %d\n",
                    linkageRows);
        return Failed("AddLinkagesToKey: failed\n");
    }
    METHODS_LOG(KS_LogType::I, "AddLinkagesToKey: added %d linkages to module 0x%.4X\n",
                linkageRows, keyId);
    scope.SetSuccess();
    return true;
}

// Moves the linkages between one pair of modules out of the list into consecutive rows from
// firstRow. Finding none is a success with a count of 0, which the master's group relies on.
bool AddLinksToLinkageTable(KP_Program* program, std::uint16_t outModuleId,
                            std::uint16_t inModuleId, KP_NetLinkList& links, KM_Table* linkageTable,
                            std::uint32_t firstRow, std::uint32_t& count) {
    KP_ErrorInfoScope scope("KP_ProgramMethods::AddLinksToLinkageTable");
    // Set at once and raised only on success, so after a failure the count is 0 even if some rows
    // were written.
    count = 0;
    scope.AddHex("In module", inModuleId);
    scope.AddHex("out module", outModuleId);
    // With no program both modules stay null, and the shared check below reports the failure.
    KM_Module* sender = program == nullptr ? nullptr : ModuleOfId(*program, outModuleId);
    KM_Module* keyModule = program == nullptr ? nullptr : ModuleOfId(*program, inModuleId);
    if (sender == nullptr || keyModule == nullptr || linkageTable == nullptr) {
        return Failed("AddLinksToLinkageTable: failed \n");
    }
    const auto fromSenderToKey = [&](const KP_NetLink& l) {
        return EndsOf(l).outModule == outModuleId && EndsOf(l).inModule == inModuleId;
    };
    std::uint32_t added = 0;
    for (auto link = FirstLink(links, fromSenderToKey); link != links.end();
         link = FirstLink(links, fromSenderToKey)) {
        // Adding the running count keeps the group free of gaps, so that its end row is simply the
        // first row plus the count.
        if (!AddOneLinkToLinkageTable(*sender, *keyModule, *link, *linkageTable,
                                      static_cast<int>(firstRow + added))) {
            return Failed("AddLinksToLinkageTable: failed \n");
        }
        links.erase(link);
        ++added;
    }
    count = added;
    METHODS_LOG(KS_LogType::T, "AddLinksToLinkageTable: added %d linkages\n",
                static_cast<int>(added));
    scope.SetSuccess();
    return true;
}

} // namespace KP_ProgramMethods
