/*
 * Builds a tag tree from the modules and blocks of a save and writes it to the bound file, or
 * reads such a file whole into the tree and answers lookups from it. Binding a file fixes the
 * direction, StartTransfer creates or reads the tree, SelectModule sets the element that the
 * block, version descriptor and type calls work on, and EndTransfer writes the tree on a save and
 * then frees it. The selected module, the selected module state and the module index hold raw
 * pointers into the tree, so they are good only while it stands. Failures come back as false,
 * often with details left in an error scope.
 */
#include "program/KP_FileTransfer.h"

#include "services/CSingleton.h"
#include "services/KP_Errors.h"
#include "services/KS_Log.h"
#include "services/files/KP_SystemProgramSchema.h"
#include "services/files/KS_FileInfo.h"
#include "services/xml/TagTreeIter.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kFileTransferSource = "Lib/KVT_Core/KP_FileTransfer";
// The size includes the closing zero, so a field keeps at most 127 characters.
constexpr std::size_t kTextFieldSize = 128;

#pragma pack(push, 1)
// The data blocks of the elements the target reads and writes, laid out as the schema places
// their attributes.
struct MODULE_DATA {
    std::uint16_t ModID;
    std::uint16_t Ver;
    // AddModule and GetSelectedModuleCompatibleTypes both cap the count in here at
    // RANGE_LIST_MAX_PAIRS and set the capacity to the same number.
    RANGE_LIST AllowedTypes;
};
struct BLOCK_DATA {
    std::uint16_t Block;
    std::uint16_t SubBlock;
    char ReadCmd[kTextFieldSize];
    char WriteCmd[kTextFieldSize];
    std::uint16_t FormatType;
};
struct ITEM_FLAG_DATA {
    std::uint16_t Flags;
    std::uint16_t ID;
};
#pragma pack(pop)
// The tree takes and fills these structs as raw bytes, so a changed field must stop the build here
// rather than shift every attribute behind it. BLOCK_DATA, for example, is 2 + 2 + 128 + 128 + 2 =
// 262 bytes.
static_assert(sizeof(MODULE_DATA) == 40);
static_assert(sizeof(BLOCK_DATA) == 262);
static_assert(sizeof(ITEM_FLAG_DATA) == 4);

// In bytes, because node text is stored and measured in bytes while the descriptor is declared in
// words.
constexpr std::size_t kVerDescriptorBytes = kVersionDescriptorWords * sizeof(std::uint16_t);

// The text goes through "%s" so that a percent sign in it is not taken for a format. Without a log
// instance the message is dropped.
void Log(std::uint32_t typeBits, const char* text) {
    if (KS_Log* log = CSingleton<KS_Log>::Instance()) {
        log->Msg(kFileTransferSource, typeBits, "%s", text);
    }
}

// The text cut to what a command field holds, zero-terminated.
void CopyCommand(char (&field)[kTextFieldSize], const std::string& text) {
    // Clearing the whole field supplies the closing zero and leaves no stray memory in the unused
    // tail that goes into the tree. A command of 200 characters keeps its first 127, and the last
    // byte stays zero.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// Every element of the tag, depth first in file order.
std::vector<TAG_NODE_T*> AllOf(TAG_TREE* tree, const char* tagName) {
    std::vector<TAG_NODE_T*> nodes;
    // A name the tree has no tag for yields an empty list, before any filter is set from it.
    if (TagTree_FindTag(tree, tagName) == 0) {
        return nodes;
    }
    TAG_ITER_T iter;
    TagTreeIter_Init(&iter, tree);
    TagTreeIter_SetTagFilter(&iter, tagName);
    for (TagTreeIter_First(&iter); !TagTreeIter_IsDone(&iter); TagTreeIter_Next(&iter)) {
        if (TAG_NODE_T* node = TagTreeIter_Current(&iter)) {
            nodes.push_back(node);
        }
    }
    return nodes;
}

bool IsTag(TAG_TREE* tree, const TAG_NODE_T* node, const char* tagName) {
    // Tag 0 means the name is unknown. Without the test for it, a node whose own tag is 0 would
    // match every unknown name. A null node is simply no match, so callers may pass a lookup's
    // result unchecked.
    const std::uint32_t tag = TagTree_FindTag(tree, tagName);
    return node != nullptr && tag != 0 && node->tag == tag;
}

// The parent's first child of the tag, or none.
TAG_NODE_T* FirstChildOf(TAG_TREE* tree, TAG_NODE_T* parent, const char* tagName) {
    for (TAG_NODE_T* child = TagTree_GetFirstChild(parent); child != nullptr;
         child = child->nextSibling) {
        if (IsTag(tree, child, tagName)) {
            return child;
        }
    }
    return nullptr;
}

// The ModID of a ModuleID or ModuleState element, the first word of its block.
bool ReadModID(TAG_TREE* tree, TAG_NODE_T* node, const char* tagName, std::uint16_t& moduleId) {
    // Read into a local first, so moduleId keeps its value when the data cannot be read.
    std::uint16_t id = 0;
    if (!TagTree_GetNodeData(tree, node, tagName, &id, sizeof id)) {
        return false;
    }
    moduleId = id;
    return true;
}

// The ModID of the element of the tag (ModuleID, ModuleState) at the index in file order.
bool NthModID(TAG_TREE* tree, const char* tagName, int index, std::uint16_t& moduleId) {
    // The index counts from 0 over the whole tree: with two elements, 0 and 1 are read and 2 is
    // refused. The list is built anew on each call, so elements added in between are counted.
    const std::vector<TAG_NODE_T*> nodes = AllOf(tree, tagName);
    return index >= 0 && static_cast<std::size_t>(index) < nodes.size() &&
           ReadModID(tree, nodes[static_cast<std::size_t>(index)], tagName, moduleId);
}

// The node linked as the parent's last child, or none, in which case the node is freed.
TAG_NODE_T* AppendOrFree(TAG_TREE* tree, TAG_NODE_T* parent, TAG_NODE_T* node) {
    // Accepting null lets callers pass the result of TagTree_NewNode straight in. After the call
    // the node belongs either to the tree or to nobody, so a caller must not free it, and may use
    // it only through the returned pointer.
    if (node == nullptr) {
        return nullptr;
    }
    if (TagTree_AddChild(tree, parent, node) == nullptr) {
        TagTree_FreeNodeList(node);
        return nullptr;
    }
    return node;
}

} // namespace

KP_FileTransfer::KP_FileTransfer() {
    // Both type tables are added before any node exists, because elements are created and found by
    // tag name, and a program tree holds file info elements as well as program elements.
    TagTree_Init(&m_tree);
    KS_FileInfo::AddFileInfoTypeTableEntries(&m_tree);
    TagTree_AddTagTable(&m_tree, GetSystemProgramTypeTable());
}

KP_FileTransfer::~KP_FileTransfer() {
    // Covers an object that is dropped before EndTransfer was reached.
    FreeTree();
}

void KP_FileTransfer::FreeTree() {
    // The pointers and the index refer to nodes that are about to go, so they are reset with the
    // tree. The binding, the direction and m_started stay, which is why StartTransfer keeps
    // refusing afterwards.
    m_currentModule = nullptr;
    m_currentModuleState = nullptr;
    m_modules.clear();
    m_modulesIndexed = false;
    TagTree_Destroy(&m_tree);
}

bool KP_FileTransfer::SetOutputFile(KS_FileInfo* file) {
    // A null file leaves an earlier binding untouched, while a valid one replaces both the file
    // and the direction.
    if (file == nullptr) {
        return false;
    }
    m_file = file;
    m_file->SetFileFormat(KVT_FILE_PROGRAM, 0);
    m_direction = eOutput;
    return true;
}

bool KP_FileTransfer::SetInputFile(KS_FileInfo* file) {
    if (file == nullptr) {
        return false;
    }
    m_file = file;
    m_file->SetFileFormat(KVT_FILE_PROGRAM, 0);
    m_direction = eInput;
    return true;
}

void KP_FileTransfer::GetName(std::string& name) {
    name = kDeviceName;
}

bool KP_FileTransfer::StartTransfer(std::int32_t direction) {
    // Refuses an unbound target (direction 0), the direction the file was not bound for, and a
    // second start.
    if (m_direction == 0 || direction != m_direction || m_started) {
        return false;
    }
    // The tree is freed at the end of the transfer, so a second start would find nothing to
    // build on; a target serves one transfer.
    m_started = true;
    // m_started is already set at this point, so a start that fails below uses the object up as
    // well.
    m_modulesIndexed = false;
    return m_direction == eOutput ? CreateProgramTree() : ReadFile();
}

bool KP_FileTransfer::CreateProgramTree() {
    // SetSuccess is called only on the path that succeeds, so every early return ends the scope
    // without it. The other methods with a scope follow the same pattern, and a new return path
    // must too.
    KP_ErrorInfoScope scope("KP_FileTransfer::CreateProgramTree");
    // This comes first because the SystemProgram element is appended to the root, which a tree
    // without nodes does not have.
    if (!KS_FileInfo::AddFileInfoNodes(&m_tree)) {
        TagTree_FreeNodes(&m_tree);
        return false;
    }
    char nameSpace[kTextFieldSize] = {};
    // strncpy writes no closing zero when the source fills its limit, so the copy stops one byte
    // short and the cleared last byte ends the text.
    std::strncpy(nameSpace, kSystemProgramNamespace, sizeof nameSpace - 1);
    // A new program starts with default properties; MarkMasterModule and SetProgramFlags fill them
    // in later.
    const PROGRAM_PROPERTIES properties{};
    TAG_NODE_T* program =
        AppendOrFree(&m_tree, TagTree_GetRoot(&m_tree),
                     TagTree_NewNode(&m_tree, "SystemProgram", nameSpace, nullptr, 0));
    TAG_NODE_T* propertiesNode =
        TagTree_NewNode(&m_tree, "ProgramProperties", &properties, nullptr, 0);
    if (program == nullptr || propertiesNode == nullptr ||
        TagTree_InsertFirstChild(&m_tree, program, propertiesNode) == nullptr) {
        // In each of the failures propertiesNode is not linked to anything and has to be freed by
        // itself. The program element needs no such step: AppendOrFree either freed it or linked
        // it into the tree, where TagTree_FreeNodes reaches it.
        TagTree_FreeNodeList(propertiesNode);
        TagTree_FreeNodes(&m_tree);
        return false;
    }
    scope.SetSuccess();
    return true;
}

bool KP_FileTransfer::ReadFile() {
    KP_ErrorInfoScope scope("KP_FileTransfer::ReadFile");
    std::string name;
    m_file->GetName(name);
    scope.AddText("name:", name);
    KVT_FILE_TYPE type = KVT_FILE_NONE;
    int variant = 0;
    // The type is checked before the tree is read, so a file of another kind leaves no nodes
    // behind.
    m_file->GetFileFormat(type, variant);
    if (type != KVT_FILE_PROGRAM && type != KVT_FILE_TEMPLATE) {
        Log(KS_LogType::I, "ReadFile: error not a Program or Template file\n");
        scope.AddText("", "Not a Program or Template file");
        return false;
    }
    if (!m_file->ReadTagTree(&m_tree)) {
        return false;
    }
    scope.SetSuccess();
    return true;
}

bool KP_FileTransfer::EndTransfer() {
    KP_ErrorInfoScope scope("KP_FileTransfer::EndTransfer");
    // Stays false for an unbound target, for a save without a tree and for a save whose write
    // fails.
    bool ended = false;
    if (m_direction == eOutput) {
        // Without a started tree there is nothing that could be saved.
        ended = TagTree_GetRoot(&m_tree) != nullptr && WriteFile();
    } else if (m_direction == eInput) {
        ended = true;
    }
    // The tree goes even when the write failed, so a failed save cannot be repeated on this
    // object.
    FreeTree();
    if (ended) {
        scope.SetSuccess();
    }
    return ended;
}

bool KP_FileTransfer::WriteFile() {
    KP_ErrorInfoScope scope("KP_FileTransfer::WriteFile");
    std::string name;
    m_file->GetName(name);
    scope.AddText("name:", name);
    // The type is set only now, replacing the one from SetOutputFile, so SetOutputFileType takes
    // effect at any time before EndTransfer.
    m_file->SetFileFormat(m_outputType, 0);
    if (!m_file->WriteTagTree(&m_tree)) {
        return false;
    }
    scope.SetSuccess();
    return true;
}

bool KP_FileTransfer::GetMasterModule(std::uint16_t& moduleId) {
    PROGRAM_PROPERTIES properties{};
    if (!GetProgramProperties(&m_tree, &properties)) {
        return false;
    }
    moduleId = properties.MasterModule;
    return true;
}

void KP_FileTransfer::IndexModules() {
    m_modules.clear();
    for (TAG_NODE_T* node : AllOf(&m_tree, "ModuleData")) {
        MODULE_DATA data{};
        // An element whose data cannot be read is kept in the index and flagged rather than
        // skipped, so that FindModuleData can tell a damaged tree from a missing module.
        const bool readable = TagTree_GetNodeData(&m_tree, node, "ModuleData", &data, sizeof data);
        m_modules.push_back(ModuleEntry{node, readable, data.ModID});
    }
    m_modulesIndexed = true;
}

TAG_NODE_T* KP_FileTransfer::FindModuleData(std::uint16_t moduleId, bool& unreadable) {
    unreadable = false;
    // The index is built on the first lookup. From then on AddModule keeps it current, and any
    // other code that adds or removes a ModuleData element must update it or clear
    // m_modulesIndexed.
    if (!m_modulesIndexed) {
        IndexModules();
    }
    for (const ModuleEntry& module : m_modules) {
        // An unreadable element might be the module asked for, so the search ends there instead of
        // reporting it missing, which would make a save add it a second time. With the entries 5,
        // unreadable, 7, a search for 5 succeeds, while 7 and 9 both return null with unreadable
        // set.
        if (!module.readable) {
            unreadable = true;
            return nullptr;
        }
        if (module.id == moduleId) {
            return module.node;
        }
    }
    return nullptr;
}

bool KP_FileTransfer::SelectModule(std::uint16_t moduleId, std::uint16_t version,
                                   std::int32_t direction, const RANGE_LIST* compatibleTypes) {
    KP_ErrorInfoScope scope("KP_FileTransfer::SelectModule");
    scope.AddHex("Module:", moduleId);
    // A failed selection must not leave blocks going to the module selected before.
    m_currentModule = nullptr;
    // A target bound for input cannot take a selection for output. The reverse passes: a save may
    // select a module for input.
    if (m_direction == eInput && direction == eOutput) {
        return false;
    }
    bool unreadable = false;
    TAG_NODE_T* found = FindModuleData(moduleId, unreadable);
    // Must be tested before the null check: an unreadable tree also returns null, and a save would
    // go on to add the module.
    if (unreadable) {
        scope.AddText("", "Error in tag tree");
        return false;
    }
    if (found == nullptr) {
        // A missing module is a failure on an open. On a save, AddModule creates it and makes it
        // the current module.
        if (m_direction != eOutput || !AddModule(moduleId, version, compatibleTypes)) {
            return false;
        }
        scope.SetSuccess();
        return true;
    }
    MODULE_DATA data{};
    TagTree_GetNodeData(&m_tree, found, "ModuleData", &data, sizeof data);
    // Version 0xFFFF accepts whatever is stored. With 3 stored, 3 and 0xFFFF select the module,
    // while 4 fails with nothing selected and no second module added. For a module that is already
    // there, compatibleTypes is not looked at.
    if (version != 0xFFFF && data.Ver != version) {
        return false;
    }
    m_currentModule = found;
    scope.SetSuccess();
    return true;
}

bool KP_FileTransfer::AddModule(std::uint16_t moduleId, std::uint16_t version,
                                const RANGE_LIST* types) {
    KP_ErrorInfoScope scope("KP_FileTransfer::AddModule");
    scope.AddHex("Module:", moduleId);
    scope.AddInfo("version:", version);
    // There is no SystemProgram element until StartTransfer has built one, so adding a module
    // before that fails here.
    TAG_NODE_T* program = TagTreeIter_FindFirst(&m_tree, "SystemProgram");
    if (program == nullptr) {
        return false;
    }
    MODULE_DATA data{};
    data.ModID = moduleId;
    data.Ver = version;
    if (types != nullptr) {
        data.AllowedTypes = *types;
        // The list comes from the caller; a larger count is cut so that the saved list never
        // claims more pairs than its capacity.
        data.AllowedTypes.count = std::min(data.AllowedTypes.count, RANGE_LIST_MAX_PAIRS);
        data.AllowedTypes.capacity = RANGE_LIST_MAX_PAIRS;
    } else {
        // Without a list the module gets the single pair kTypeAll to kTypeAll, not an empty list.
        AddToRangeList(&data.AllowedTypes, RANGE_PAIR{kTypeAll, kTypeAll});
    }
    TAG_NODE_T* module =
        AppendOrFree(&m_tree, program, TagTree_NewNode(&m_tree, "ModuleData", &data, nullptr, 0));
    if (module == nullptr) {
        return false;
    }
    // The program's last child is the last module element in document order.
    if (m_modulesIndexed) {
        // When no index exists yet, no entry is needed: IndexModules will meet the new element in
        // the tree.
        m_modules.push_back(ModuleEntry{module, true, moduleId});
    }
    m_currentModule = module;
    AddModuleID(moduleId);
    scope.SetSuccess();
    return true;
}

bool KP_FileTransfer::AddModuleID(std::uint16_t moduleId) {
    KP_ErrorInfoScope scope("KP_FileTransfer::AddModuleID");
    // The program's properties carry a list of module IDs of their own, one ModuleID element each.
    // NumModuleIDs and GetModuleID read that list and not the ModuleData elements.
    TAG_NODE_T* properties = TagTreeIter_FindFirst(&m_tree, "ProgramProperties");
    if (properties == nullptr ||
        AppendOrFree(&m_tree, properties,
                     TagTree_NewNode(&m_tree, "ModuleID", &moduleId, nullptr, 0)) == nullptr) {
        return false;
    }
    scope.SetSuccess();
    return true;
}

bool KP_FileTransfer::DeselectModule(std::uint16_t /*moduleId*/) {
    // Drops whichever module is selected, without comparing IDs.
    m_currentModule = nullptr;
    return true;
}

bool KP_FileTransfer::GetSelectedModule(std::uint16_t& moduleId, std::uint16_t& version) {
    MODULE_DATA data{};
    if (!TagTree_GetNodeData(&m_tree, m_currentModule, "ModuleData", &data, sizeof data)) {
        // Both outputs are set on failure too, so that a caller does not go on with values from an
        // earlier call.
        moduleId = 0;
        version = 0xFFFF;
        return false;
    }
    moduleId = data.ModID;
    version = data.Ver;
    return true;
}

bool KP_FileTransfer::GetSelectedModuleCompatibleTypes(RANGE_LIST& types) {
    MODULE_DATA data{};
    if (!TagTree_GetNodeData(&m_tree, m_currentModule, "ModuleData", &data, sizeof data)) {
        return false;
    }
    types = data.AllowedTypes;
    // The list may come from a file, so its count is capped before a caller walks the pairs, and
    // the capacity is set here instead of being taken from the file.
    types.count = std::min(types.count, RANGE_LIST_MAX_PAIRS);
    types.capacity = RANGE_LIST_MAX_PAIRS;
    return true;
}

TAG_NODE_T* KP_FileTransfer::FindVerDescriptor() {
    return FirstChildOf(&m_tree, m_currentModule, "VerDescriptor");
}

bool KP_FileTransfer::GetSelectedModuleVerDescriptor(
    std::uint16_t descriptor[kVersionDescriptorWords]) {
    const std::uint8_t* bytes = nullptr;
    std::uint16_t length = 0;
    TAG_NODE_T* node = FindVerDescriptor();
    if (node == nullptr) {
        return false;
    }
    // An element without words leaves the descriptor as it was.
    if (TagTree_GetNodeText(&m_tree, node, &bytes, &length)) {
        // The length is in bytes: 6 stored bytes replace the first three words and leave the
        // others, and anything beyond kVerDescriptorBytes is cut off.
        std::memcpy(descriptor, bytes, std::min<std::size_t>(length, kVerDescriptorBytes));
    }
    return true;
}

bool KP_FileTransfer::SetSelectedModuleVerDescriptor(
    const std::uint16_t descriptor[kVersionDescriptorWords]) {
    if (m_currentModule == nullptr) {
        return false;
    }
    // An existing descriptor is overwritten in place, so setting it twice does not give the module
    // two.
    if (TAG_NODE_T* node = FindVerDescriptor()) {
        return TagTree_SetNodeText(&m_tree, node, descriptor, kVerDescriptorBytes);
    }
    TAG_NODE_T* node =
        TagTree_NewNode(&m_tree, "VerDescriptor", nullptr, descriptor, kVerDescriptorBytes);
    // Inserted as the first child, ahead of the blocks, which OutputBlock appends at the end. A
    // node that could not be linked still belongs to this method and is freed here.
    if (node == nullptr || TagTree_InsertFirstChild(&m_tree, m_currentModule, node) == nullptr) {
        TagTree_FreeNodeList(node);
        return false;
    }
    return true;
}

bool KP_FileTransfer::OutputBlock(std::uint16_t block, std::uint16_t subBlock,
                                  const BLOCK_INFO& info, const TRANSFER_ENTRY& /*entry*/,
                                  const std::uint8_t* data, std::uint32_t length) {
    KP_ErrorInfoScope scope("KP_FileTransfer::OutputBlock");
    scope.AddHex("Block:", block);
    scope.AddHex("Sub-block:", subBlock);
    // The length is narrowed to 16 bits when the words are stored, where 65536 would turn into 0.
    // Together with the check for odd lengths this leaves 65534 as the largest block.
    if (length >= kWordMax) {
        Log(KS_LogType::E, "OutputBlock: dwLength > WORD_MAX\n");
        scope.AddText("", "OutputBlock: dwLength > WORD_MAX");
        scope.AddInfo("dwLength:", static_cast<std::int32_t>(length));
        return false;
    }
    // The file keeps a block as 16-bit words: an odd length would read back a byte longer.
    if (length % 2 != 0) {
        if (KS_Log* log = CSingleton<KS_Log>::Instance()) {
            log->Msg(kFileTransferSource, KS_LogType::E,
                     "OutputBlock: block 0x%.4X sub-block 0x%.4X has an odd length of %u bytes "
                     "and is not saved\n",
                     static_cast<unsigned>(block), static_cast<unsigned>(subBlock),
                     static_cast<unsigned>(length));
        }
        scope.AddText("", "odd length");
        scope.AddInfo("dwLength:", static_cast<std::int32_t>(length));
        return false;
    }
    // Null data is accepted for a block of no bytes.
    if (m_currentModule == nullptr || (data == nullptr && length != 0)) {
        return false;
    }
    BLOCK_DATA blockData{};
    blockData.Block = block;
    blockData.SubBlock = subBlock;
    CopyCommand(blockData.ReadCmd, info.ReadCmd);
    CopyCommand(blockData.WriteCmd, info.WriteCmd);
    blockData.FormatType = info.FormatType;
    // The block and its words enter the module together or not at all.
    TAG_NODE_T* blockNode = TagTree_NewNode(&m_tree, "BlockData", &blockData, nullptr, 0);
    // An empty block still gets its HexWordData child, with length 0, because InputBlock treats a
    // block without that child as absent.
    TAG_NODE_T* words =
        TagTree_NewNode(&m_tree, "HexWordData", nullptr, length != 0 ? data : nullptr,
                        static_cast<std::uint16_t>(length));
    if (blockNode == nullptr || AppendOrFree(&m_tree, blockNode, words) == nullptr) {
        TagTree_FreeNodeList(blockNode);
        return false;
    }
    if (AppendOrFree(&m_tree, m_currentModule, blockNode) == nullptr) {
        return false;
    }
    scope.SetSuccess();
    return true;
}

TAG_NODE_T* KP_FileTransfer::GetExistingBlockDataNode(TAG_NODE_T* module, std::uint16_t block,
                                                      std::uint16_t subBlock, bool& unreadable) {
    KP_ErrorInfoScope scope("KP_FileTransfer::GetExistingBlockDataNode");
    scope.AddHex("block:", block);
    scope.AddHex("sub block:", subBlock);
    unreadable = false;
    for (TAG_NODE_T* child = TagTree_GetFirstChild(module); child != nullptr;
         child = child->nextSibling) {
        // Modules have other children as well, such as VerDescriptor, which are passed over.
        if (!IsTag(&m_tree, child, "BlockData")) {
            continue;
        }
        BLOCK_DATA data{};
        if (!TagTree_GetNodeData(&m_tree, child, "BlockData", &data, sizeof data)) {
            // As in FindModuleData, an unreadable element ends the search, since it could be the
            // one asked for; a match ahead of it is still found.
            unreadable = true;
            return nullptr;
        }
        if (data.Block == block && data.SubBlock == subBlock) {
            scope.SetSuccess();
            return child;
        }
    }
    return nullptr;
}

bool KP_FileTransfer::InputBlock(std::uint16_t block, std::uint16_t subBlock,
                                 const BLOCK_INFO& /*info*/, const TRANSFER_ENTRY& /*entry*/,
                                 std::uint8_t* buffer, std::uint32_t bufferSize,
                                 std::uint32_t& length) {
    KP_ErrorInfoScope scope("KP_FileTransfer::InputBlock");
    scope.AddHex("Block:", block);
    scope.AddHex("Sub-block:", subBlock);
    // Cleared before any check, so every failure reports a length of 0.
    length = 0;
    // The limit applies to the size of the caller's buffer, not to the stored block: a buffer of
    // 0xFFFF bytes or more is refused even for a small block.
    if (bufferSize >= kWordMax) {
        Log(KS_LogType::E, "InputBlock: dwLength > WORD_MAX\n");
        return false;
    }
    // The flag is not looked at afterwards, because an unreadable block returns no node, just as a
    // missing one does, and both fail.
    bool unreadable = false;
    TAG_NODE_T* found = GetExistingBlockDataNode(m_currentModule, block, subBlock, unreadable);
    // A hand-edited file may hold a block without its words: that is no block of no bytes.
    TAG_NODE_T* words = TagTree_GetFirstChild(found);
    if (!IsTag(&m_tree, words, "HexWordData")) {
        return false;
    }
    // These values stand for an element without text, so an empty block succeeds with length 0.
    const std::uint8_t* bytes = nullptr;
    std::uint16_t stored = 0;
    TagTree_GetNodeText(&m_tree, words, &bytes, &stored);
    // A block is copied whole or not at all: 10 stored bytes fail for a buffer of 8. A null buffer
    // will do when nothing is stored.
    if (stored > bufferSize || (stored != 0 && buffer == nullptr)) {
        return false;
    }
    if (stored != 0) {
        std::memcpy(buffer, bytes, stored);
    }
    length = stored;
    scope.SetSuccess();
    return true;
}

void KP_FileTransfer::ScheduleInputBlock(std::uint16_t /*block*/, std::uint16_t /*subBlock*/,
                                         const BLOCK_INFO& /*info*/,
                                         const TRANSFER_ENTRY& /*entry*/,
                                         std::uint32_t /*length*/) {}

bool KP_FileTransfer::MarkMasterModule(std::uint16_t moduleId) {
    // The properties are written back as one record, so they are read first to keep the flags that
    // are not being changed here.
    PROGRAM_PROPERTIES properties{};
    if (!GetProgramProperties(&m_tree, &properties)) {
        return false;
    }
    properties.MasterModule = moduleId;
    return SetProgramProperties(&m_tree, &properties);
}

bool KP_FileTransfer::BlockExistsToInput(std::uint16_t moduleId, std::uint16_t block,
                                         std::uint16_t subBlock) {
    KP_ErrorInfoScope scope("KP_FileTransfer::BlockExistsToInput");
    bool unreadable = false;
    // Looks the module up by its ID and leaves the current selection alone, so this may be called
    // between blocks.
    TAG_NODE_T* module = FindModuleData(moduleId, unreadable);
    // GetExistingBlockDataNode resets the flag when it starts. Nothing is lost by that, as it runs
    // only when the module was found, and then the flag is false already.
    TAG_NODE_T* found =
        module == nullptr ? nullptr : GetExistingBlockDataNode(module, block, subBlock, unreadable);
    if (unreadable) {
        scope.AddText("", "Error in tag tree");
        return false;
    }
    if (found == nullptr) {
        return false;
    }
    scope.SetSuccess();
    return true;
}

bool KP_FileTransfer::NumModuleIDs(int& count) {
    // Having no such elements is a count of 0 and not a failure.
    count = static_cast<int>(AllOf(&m_tree, "ModuleID").size());
    return true;
}

bool KP_FileTransfer::GetModuleID(int index, std::uint16_t& moduleId) {
    return NthModID(&m_tree, "ModuleID", index, moduleId);
}

bool KP_FileTransfer::GetProgramFlags(bool& isStandard, bool& isTemplate, bool& hasValidLinkage) {
    PROGRAM_PROPERTIES properties{};
    if (!GetProgramProperties(&m_tree, &properties)) {
        return false;
    }
    isStandard = properties.IsStandard != 0;
    isTemplate = properties.IsTemplate != 0;
    hasValidLinkage = properties.HasValidLinkage != 0;
    return true;
}

bool KP_FileTransfer::SetProgramFlags(bool isStandard, bool isTemplate, bool hasValidLinkage) {
    // Read first so that the master module is kept when the whole record is written back.
    PROGRAM_PROPERTIES properties{};
    if (!GetProgramProperties(&m_tree, &properties)) {
        return false;
    }
    properties.IsStandard = isStandard ? 1 : 0;
    properties.IsTemplate = isTemplate ? 1 : 0;
    properties.HasValidLinkage = hasValidLinkage ? 1 : 0;
    return SetProgramProperties(&m_tree, &properties);
}

bool KP_FileTransfer::HasDraftState() {
    return TagTreeIter_FindFirst(&m_tree, "DraftState") != nullptr;
}

bool KP_FileTransfer::NumModuleStates(int& count) {
    count = static_cast<int>(AllOf(&m_tree, "ModuleState").size());
    return true;
}

bool KP_FileTransfer::GetModuleStateID(int index, std::uint16_t& moduleId) {
    return NthModID(&m_tree, "ModuleState", index, moduleId);
}

bool KP_FileTransfer::SelectModuleStateSection(std::uint16_t moduleId) {
    // Cleared first, so a failed selection does not leave the item flag calls working on the
    // previous module.
    m_currentModuleState = nullptr;
    for (TAG_NODE_T* node : AllOf(&m_tree, "ModuleState")) {
        std::uint16_t id = 0;
        // Unlike in FindModuleData, an unreadable element is passed over and a match behind it is
        // still found.
        if (ReadModID(&m_tree, node, "ModuleState", id) && id == moduleId) {
            m_currentModuleState = node;
            return true;
        }
    }
    return false;
}

TAG_NODE_T* KP_FileTransfer::NthItemFlag(int index) {
    TAG_NODE_T* flags = FirstChildOf(&m_tree, m_currentModuleState, "ItemFlags");
    int position = 0;
    for (TAG_NODE_T* child = TagTree_GetFirstChild(flags); child != nullptr;
         child = child->nextSibling) {
        // Only Item children advance the position, so the index is not disturbed by other elements
        // among them. A negative index matches nothing.
        if (IsTag(&m_tree, child, "Item")) {
            if (position == index) {
                return child;
            }
            ++position;
        }
    }
    return nullptr;
}

bool KP_FileTransfer::NumItemFlags(int& count) {
    count = 0;
    if (m_currentModuleState == nullptr) {
        return false;
    }
    // The count doubles as the index being tried: with three items, 0, 1 and 2 are found, 3 is
    // not, and 3 is the result.
    while (NthItemFlag(count) != nullptr) {
        ++count;
    }
    return true;
}

bool KP_FileTransfer::GetItemFlags(int index, std::uint16_t& itemId, std::uint16_t& flags) {
    // The element stores the flags word before the ID, the reverse of the order of the output
    // parameters.
    ITEM_FLAG_DATA data{};
    if (index < 0 ||
        !TagTree_GetNodeData(&m_tree, NthItemFlag(index), "Item", &data, sizeof data)) {
        return false;
    }
    itemId = data.ID;
    flags = data.Flags;
    return true;
}
