// The VJ system as kvt-sim builds it: the single module 0xFF01, whose memory is its own and
// not from the module database.
#pragma once

#include "Simulator.h"

namespace kvt_sim {

// The module 0xFF01 in the version --module chose (default 6): block 0x10 "Memory" of 256
// bytes, all 0 but the four calibration values, which hold what a controller leaves there
// before its first calibration. False with a reason for another module or a version that is
// not one hexadecimal digit.
bool MakeVjSystem(const std::vector<ModuleChoice>& changes, std::vector<SimModule>& modules,
                  std::string& error);

} // namespace kvt_sim
