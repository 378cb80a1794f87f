// The system backup: the master keeps a copy of the other modules' backup blocks in one segment,
// with a table of those modules and a table of where each one's data begins. Built before a
// program goes out, read back to learn a system's modules and to restore their data. Free
// functions of the program methods; GUI thread only.
#pragma once

#include "KVT_Export.h"
#include "comms/protocol/KS_ProtocolSettings.h"

#include <cstdint>

class KM_Module;
class KM_Segment;
class KP_Program;

namespace KP_ProgramMethods {

// The most bytes the backup segment holds.
inline constexpr std::uint32_t kSystemBackupSize = 16384;

// Packs every backed-up module's backup block into the master's backup segment and lists the
// modules and their word offsets in the master's tables. Succeeds without change when the
// master keeps no system backup. Every packed block starts on an even byte; a master program
// block of odd size fails, since no offset behind it could be stored in words.
KVT_CORE_API bool BuildSystemBackupData(KP_Program* program);
// Appends the module's composed backup block to the segment, with one zero byte behind a
// block of odd length.
KVT_CORE_API bool PackBackupData(KM_Module* module, KM_Segment* segment);
// Enters every module the master's backup lists into the map (an existing entry is kept) and,
// with unpack, decomposes each one's data into the program's module of that ID.
KVT_CORE_API bool ExtractSystemBackupData(KP_Program* program, MOD_TABLE& info, bool unpack);
// Decomposes the module's backup block from the segment's bytes at the byte offset.
KVT_CORE_API bool UnpackBackupData(KM_Module* module, KM_Segment* segment, std::uint32_t offset);

} // namespace KP_ProgramMethods
