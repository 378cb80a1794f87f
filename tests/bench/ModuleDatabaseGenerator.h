// Writes generated module-definition files for the benchmarks: a valid head (file header,
// module header, versions) followed by a long body of ordinary parameter records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The plain text of one module definition of about the given size.
std::string MakeModuleDefinition(std::uint16_t moduleId, std::size_t approximateSize);

// Writes `count` enciphered definitions "MDFxxxx.XMKV" (module IDs 1 to count) of about the
// given size into the folder, enciphered with the system's key. Returns their paths in name
// order; empty when a file could not be written.
std::vector<std::string> WriteModuleDatabase(const std::string& folder, std::size_t count,
                                             std::size_t approximateSize);

} // namespace bench
