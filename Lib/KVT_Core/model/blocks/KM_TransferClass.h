// The purpose of a transfer, on its own for those who name a transfer without building its list.
#pragma once

#include <cstdint>

// The purpose of a transfer, as the module definition's TransferClass spells it.
enum TRANSFER_CLASS : std::uint32_t {
    TRANSFER_CLASS_INFO = 1,       // "Info"
    TRANSFER_CLASS_PRE_INFO = 2,   // "PreInfo"
    TRANSFER_CLASS_BACKGROUND = 3, // "Background"
    TRANSFER_CLASS_PROG = 4,       // "Prog": the program's configuration blocks
    TRANSFER_CLASS_TPN = 5,        // "TPN": hand-held programmer strings
    TRANSFER_CLASS_DIAG = 6,       // "Diag": diagnostics
};
