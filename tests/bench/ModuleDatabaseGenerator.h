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

// The shape of a generated module a program can hold: its blocks, each one segment of one-byte
// value parameters with a display each (padded to an even size), framed with length and checksum
// and listed for the controller and the file.
struct ProgramModuleShape {
    std::uint16_t moduleId = 0;
    bool master = false;
    int blocks = 13;
    int paramsPerBlock = 20;
};

// The plain text of a module definition of that shape: version 1, type 0, one display group per
// block under the root display group.
std::string MakeProgramModuleDefinition(const ProgramModuleShape& shape);

// Writes each shape enciphered as "MDFxxxx.XMKV" into the folder; their paths, or empty when a
// file could not be written.
std::vector<std::string> WriteProgramModuleDatabase(const std::string& folder,
                                                    const std::vector<ProgramModuleShape>& shapes);

} // namespace bench
