// A saved program or diagnostics file as a transfer target: program output hands it a program's
// modules and blocks, which it builds into a SystemProgram tree and saves into the bound file;
// program input reads them back from such a file. One object serves one transfer.
#pragma once

#include "KVT_Export.h"
#include "comms/thread/KS_TransferIF.h"
#include "services/files/KS_FileHeader.h"
#include "services/xml/TagTree.h"

#include <cstdint>
#include <string>
#include <vector>

class KS_FileInfo;

class KVT_CORE_API KP_FileTransfer final : public KS_TransferIF {
public:
    // The device name that a transfer list names to take part in file transfers.
    static constexpr const char* kDeviceName = "File";
    // Blocks are kept as 16-bit lengths; this length and longer ones are refused.
    static constexpr std::uint32_t kWordMax = 0xFFFF;

    KP_FileTransfer();
    ~KP_FileTransfer();
    KP_FileTransfer(const KP_FileTransfer&) = delete;
    KP_FileTransfer& operator=(const KP_FileTransfer&) = delete;

    // Bind the file (borrowed; the caller opens and closes it) for a save or an open. The file
    // is set to a program file of variant 0; an open overwrites both from the file's header.
    bool SetOutputFile(KS_FileInfo* file);
    bool SetInputFile(KS_FileInfo* file);
    // What a save writes in the file's header: a program unless told. Saving a program opened
    // from a template writes a program; only the template tool writes a template.
    void SetOutputFileType(KVT_FILE_TYPE type) { m_outputType = type; }

    // --- the transfer interface ---
    void GetName(std::string& name) override;
    // Only the bound direction starts, and only once. A save starts an empty program tree; an
    // open reads the whole file, refusing every file type but programs and templates.
    bool StartTransfer(std::int32_t direction) override;
    // A save writes the tree into the file; an open has nothing left to do. The tree is freed
    // either way.
    bool EndTransfer() override;
    std::int32_t GetDirection() override { return m_direction; }
    bool GetMasterModule(std::uint16_t& moduleId) override;
    // The first module of the ID in the file; a save adds a module it does not find.
    bool SelectModule(std::uint16_t moduleId, std::uint16_t version, std::int32_t direction,
                      const RANGE_LIST* compatibleTypes) override;
    bool DeselectModule(std::uint16_t moduleId) override;
    bool GetSelectedModule(std::uint16_t& moduleId, std::uint16_t& version) override;
    bool GetSelectedModuleCompatibleTypes(RANGE_LIST& types) override;
    // Copies at most the eight words the file holds; the rest of the descriptor is kept.
    bool GetSelectedModuleVerDescriptor(std::uint16_t descriptor[kVersionDescriptorWords]) override;
    bool SetSelectedModuleVerDescriptor(
        const std::uint16_t descriptor[kVersionDescriptorWords]) override;
    // Appends the block to the selected module; a block written twice is kept twice.
    bool OutputBlock(std::uint16_t block, std::uint16_t subBlock, const BLOCK_INFO& info,
                     const TRANSFER_ENTRY& entry, const std::uint8_t* data,
                     std::uint32_t length) override;
    // The first block of the numbers in the selected module, when it fits the buffer.
    bool InputBlock(std::uint16_t block, std::uint16_t subBlock, const BLOCK_INFO& info,
                    const TRANSFER_ENTRY& entry, std::uint8_t* buffer, std::uint32_t bufferSize,
                    std::uint32_t& length) override;
    // A file is read whole at the start: nothing to fetch ahead.
    void ScheduleInputBlock(std::uint16_t block, std::uint16_t subBlock, const BLOCK_INFO& info,
                            const TRANSFER_ENTRY& entry, std::uint32_t length) override;
    bool MarkMasterModule(std::uint16_t moduleId) override;
    bool BlockExistsToInput(std::uint16_t moduleId, std::uint16_t block,
                            std::uint16_t subBlock) override;
    void Abort() override {}

    // --- what program input and output read and write besides blocks ---
    bool NumModuleIDs(int& count);
    bool GetModuleID(int index, std::uint16_t& moduleId);
    bool GetProgramFlags(bool& isStandard, bool& isTemplate, bool& hasValidLinkage);
    bool SetProgramFlags(bool isStandard, bool isTemplate, bool hasValidLinkage);
    // The saved item flags of an earlier draft, by module.
    bool HasDraftState();
    bool NumModuleStates(int& count);
    bool GetModuleStateID(int index, std::uint16_t& moduleId);
    bool SelectModuleStateSection(std::uint16_t moduleId);
    bool NumItemFlags(int& count);
    bool GetItemFlags(int index, std::uint16_t& itemId, std::uint16_t& flags);

private:
    bool CreateProgramTree();
    bool ReadFile();
    bool WriteFile();
    bool AddModule(std::uint16_t moduleId, std::uint16_t version, const RANGE_LIST* types);
    bool AddModuleID(std::uint16_t moduleId);
    TAG_NODE_T* FindModuleData(std::uint16_t moduleId, bool& unreadable);
    void IndexModules();
    TAG_NODE_T* GetExistingBlockDataNode(TAG_NODE_T* module, std::uint16_t block,
                                         std::uint16_t subBlock, bool& unreadable);
    TAG_NODE_T* FindVerDescriptor();
    TAG_NODE_T* NthItemFlag(int index);
    void FreeTree();

    TAG_TREE m_tree;
    std::int32_t m_direction = 0; // 0 unbound, 1 output, 2 input
    KVT_FILE_TYPE m_outputType = KVT_FILE_PROGRAM;
    KS_FileInfo* m_file = nullptr;
    bool m_started = false;
    TAG_NODE_T* m_currentModule = nullptr;
    TAG_NODE_T* m_currentModuleState = nullptr;

    // The tree's module elements in document order, read once: every block of an open asks for
    // its module, and a walk of the whole tree each time grew with the square of the program.
    struct ModuleEntry {
        TAG_NODE_T* node;
        bool readable;
        std::uint16_t id;
    };
    std::vector<ModuleEntry> m_modules;
    bool m_modulesIndexed = false;
};
