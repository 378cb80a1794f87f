// The modules of the sample database as the builder tests walk them, and a program holding the
// sample master for the modules whose type parameter is a link to the master's.
#pragma once

#include "core/model/builder/BuilderDatabase.h"
#include "program/KP_Program.h"

#include <cstdint>
#include <string>
#include <vector>

namespace builder_test {

inline constexpr std::uint16_t kSampleMaster = 0x0800;

// The modules registered from the sample folder.
inline std::vector<std::uint16_t> SampleModuleIds() {
    std::vector<std::uint16_t> modules;
    KS_ModuleDatabase& database = Database();
    for (int index = 0; index < database.NumModules(); ++index) {
        std::uint16_t moduleId = 0;
        std::string path;
        if (database.GetModuleID(index, moduleId) && database.GetDefinitionPath(moduleId, path) &&
            path.rfind(kSampleFolder, 0) == 0) {
            modules.push_back(moduleId);
        }
    }
    return modules;
}

// A program that holds the sample master of the version and type, so that a module whose type
// parameter is a link to the master's can be typed. The master belongs to the program, which
// gives its definition back when it destroys it.
class ProgramWithMaster {
public:
    ProgramWithMaster(std::uint16_t version, std::uint16_t type) {
        BuiltModule master;
        if (master.BuildUntyped(kSampleMaster, version) && master.AddType(type) &&
            m_program.AddModule(master.Get())) {
            *master.Slot() = nullptr; // the program's now
        }
    }
    ~ProgramWithMaster() = default;
    ProgramWithMaster(const ProgramWithMaster&) = delete;
    ProgramWithMaster& operator=(const ProgramWithMaster&) = delete;
    KP_Program* Get() { return &m_program; }

private:
    KP_Program m_program;
};

} // namespace builder_test
