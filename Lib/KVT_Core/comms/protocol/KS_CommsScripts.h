// The comms scripts of a module type, as the module definition's CommsScripts record stores
// them: thirteen zero-terminated scripts of at most 127 characters, one per protocol operation.
#pragma once

#include "KVT_Export.h"

#include <cstddef>
#include <cstdint>

class KD_RecIterator;

struct KS_CommsScripts {
    static constexpr std::size_t kScriptBytes = 128;

    char EnterWrite[kScriptBytes];
    char LeaveWrite[kScriptBytes];
    char EnterRead[kScriptBytes];
    char LeaveRead[kScriptBytes];
    char Logon[kScriptBytes];
    char ResetComs[kScriptBytes];
    char GetLogonStr[kScriptBytes];
    char Logoff[kScriptBytes];
    char TestLogoff[kScriptBytes];
    char TestLogon[kScriptBytes];
    char EraseEvents[kScriptBytes];
    char OtherModule[kScriptBytes];
    char GoToMaster[kScriptBytes];
};

static_assert(sizeof(KS_CommsScripts) == 1664, "the CommsScripts record");
static_assert(offsetof(KS_CommsScripts, Logon) == 512 &&
                  offsetof(KS_CommsScripts, ResetComs) == 640 &&
                  offsetof(KS_CommsScripts, GetLogonStr) == 768 &&
                  offsetof(KS_CommsScripts, OtherModule) == 1408 &&
                  offsetof(KS_CommsScripts, GoToMaster) == 1536,
              "fields at the record's offsets");

// Copies the CommsScripts record below the iterator's current record into the scripts; false
// when there is none or it cannot be read (the scripts are then unchanged).
KVT_CORE_API bool LoadCommsScripts(const KD_RecIterator& iterator, KS_CommsScripts& scripts);
