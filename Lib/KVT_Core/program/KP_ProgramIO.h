// Moving a whole program between a KP_Program and a transfer target (the controller behind the
// comms thread, or a saved file), module by module and block by block: which modules take part,
// in which order their blocks move, when modules are created and typed, and when the master's
// system backup is read. The caller starts the target before and ends it after.
#pragma once

#include "KVT_Export.h"
#include "model/blocks/KM_TransferList.h"

#include <cstdint>
#include <map>
#include <set>

class KP_FileTransfer;
class KP_Program;
class KS_FileInfo;
class KS_TransferIF;

// The lists still to move during one input or output, by module ID, walked in ascending ID.
using KP_TransferListTable = std::map<std::uint16_t, KM_TransferList*>;
// The module IDs a source offers, ascending.
using KP_ModuleIdList = std::set<std::uint16_t>;

// What a program read does besides moving the modules' blocks.
struct KP_InputOptions {
    // Adds the modules the master's system backup lists and fills them from the backup.
    bool extractSystemBackup = false;
    // Types the program's modules once their blocks are read.
    bool typeModules = false;
};

class KVT_CORE_API KP_ProgramIO {
public:
    // The module properties that order the passes over a program's modules.
    enum ModuleProperty : std::uint32_t {
        NullProperty = 0,
        IsMaster = 1,
        BusRoot = 2,
        BusProgrammable = 3
    };

    virtual ~KP_ProgramIO();

    // Reads the program from the source: the master first (created when the program lacks it),
    // then every other module the source offers or the program holds, with what the options
    // ask. Modules made before a failure stay in the program.
    static bool InputProgram(KP_Program* program, KS_TransferIF* source,
                             const KP_ModuleIdList& moduleIds, TRANSFER_CLASS transferClass,
                             const KP_InputOptions& options);
    // Writes the program to the target: master first, then the bus-programmable modules and the
    // bus root, until no list has a block left.
    static bool OutputProgram(KP_Program* program, KS_TransferIF* target,
                              TRANSFER_CLASS transferClass, bool resetMarks, bool changedOnly,
                              bool skipPreparation);
    // One pass over the table's modules that carry the property. more tells whether any list
    // moved or left the table.
    static bool TransferProgramData(KP_Program* program, std::uint32_t moduleProperty,
                                    KS_TransferIF* target, KP_TransferListTable& table, bool& more);
    // Announces every module of the program, with its version words, to an output target.
    static void CreateModulesInTarget(KP_Program* program, KS_TransferIF* target);
    // Reads an input-started file target into the program, with the file's flags, draft state
    // and name.
    static bool OpenProgram(KP_FileTransfer* fileTarget, KS_FileInfo* file, KP_Program* program,
                            TRANSFER_CLASS transferClass);
    // Writes the program into an output-started file target.
    static bool SaveProgram(KP_FileTransfer* fileTarget, KP_Program* program,
                            TRANSFER_CLASS transferClass, bool resetMarks, bool skipPreparation);
    // Applies the item flags of the file's draft state to the program's items.
    static void ReadDraftState(KP_Program* program, KP_FileTransfer* fileTarget);
};
