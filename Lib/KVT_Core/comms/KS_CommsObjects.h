// The comms layer's process-wide objects: the protocols' definition map and the emulator link.
// The library's lifetime builds them in its load order and tears them down in its unload order;
// the protocols and the transport reach them here without knowing when that is.
#pragma once

#include "comms/protocol/KS_DefinitionCache.h"
#include "comms/transport/KS_EmulatorInterface.h"

class KS_CommsObjects {
public:
    // Becomes the process's objects (Process answers it).
    KS_CommsObjects();
    ~KS_CommsObjects();
    KS_CommsObjects(const KS_CommsObjects&) = delete;
    KS_CommsObjects& operator=(const KS_CommsObjects&) = delete;

    // The objects the library's lifetime built; they stay until the library unloads.
    static KS_CommsObjects& Process();

    // Closes the emulator link, then gives the definitions back, in the unload order.
    void TearDown();

    KS_DefinitionCache& Definitions() { return m_definitions; }
    KS_EmulatorInterface& EmulatorLink() { return m_emulatorLink; }

private:
    KS_DefinitionCache m_definitions;
    KS_EmulatorInterface m_emulatorLink;
};
