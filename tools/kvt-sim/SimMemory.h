// The memory of the simulated modules: every block and sub-block of a module's controller
// transfer lists, held as the frames the controller sends and stores, and the module's line
// settings. Loading is the one place that knows where the default contents come from.
#pragma once

#include "SimFraming.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class KM_Module;

namespace kvt_sim {

struct SimBlock {
    std::string name;
    std::uint16_t block = 0;
    std::uint16_t firstSubBlock = 0;
    std::uint16_t lastSubBlock = 0;
    std::uint16_t length = 0; // one sub-block as transferred; 0 when not given
    std::string readCommand;
    std::string writeCommand;
    bool hasTransferFraming = false;
    FramingOptions transferFraming;
    bool hasBlockFraming = false;
    FramingOptions blockFraming;
    std::uint8_t dfvn = 0;
    std::uint32_t composedSize = 0;
    // Event-log segments: offset and size in the composed block.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> eventSpans;
    // Sub-block number -> the frame as transferred.
    std::map<std::uint16_t, std::vector<std::uint8_t>> frames;

    bool HoldsEvents() const { return !eventSpans.empty(); }
    // The checksum seed of a sub-block's transfer frame.
    std::uint16_t TransferSeed(std::uint16_t subBlock) const;
    // Cuts a composed block into its transfer frames.
    void StoreComposed(const std::vector<std::uint8_t>& composed);
    // Joins the transfer frames back into the composed block.
    std::vector<std::uint8_t> Composed() const;
    // Zeroes the event-log segments and frames the block again.
    void EraseEvents();
};

struct SimModule {
    std::uint16_t id = 0;
    std::uint16_t version = 0;
    std::uint16_t type = 0;
    std::uint16_t protocol = 0; // 0 QV, 4 TQ
    std::uint32_t baudRate = 9600;
    std::uint16_t parity = 0;
    std::uint16_t stopBits = 0;
    std::vector<SimBlock> blocks;
    std::uint32_t eraseCount = 0;

    SimBlock* FindBlock(std::uint16_t block);
    const SimBlock* FindBlock(std::uint16_t block) const;
    // The block whose read (or write) command is that number (TQ).
    SimBlock* FindByCommand(std::uint32_t command, bool write);
};

// Reads the module's definition from the folder ("MDFxxxx.XMKV", else "MDFxxxx.xmd") and builds
// its memory: each block composed from its segments' default bytes, as the module builder makes
// them for a new module of that version and type, framed and checksummed. The folder is
// registered with the process's module database for that; a segment the builder gave no bytes
// (or a module the database lends from another file) stays zero.
bool LoadModuleMemory(const std::string& folder, std::uint16_t moduleId, std::uint16_t version,
                      std::uint16_t type, SimModule& module, std::string& error);

// A module of the model as the module builder makes a new one of that version and type, with
// its defaults: the module LoadModuleMemory takes its default bytes from. Null when the module
// database lends another file for the module or the module does not build in that type. The
// caller frees it with KM_ModuleBuilder::DestroyModule (or hands it to a program).
KM_Module* BuildModelModule(const std::string& folder, std::uint16_t moduleId,
                            std::uint16_t version, std::uint16_t type);

} // namespace kvt_sim
