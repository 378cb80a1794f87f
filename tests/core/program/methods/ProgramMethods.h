// What the tests of the program methods share: programs built from module information with the
// sample and program fixture databases, the parameters of their modules, and the error-context
// frames an operation leaves.
#pragma once

#include "core/program/ProgramFiles.h"
#include "model/builder/KM_ModuleBuilder.h"
#include "model/items/KM_Module.h"
#include "model/params/KM_ValueParam.h"
#include "program/KP_Program.h"
#include "program/methods/KP_ModuleConversion.h"
#include "services/KP_Errors.h"
#include "services/KS_Security.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace program_methods_test {

// Sample modules.
inline constexpr std::uint16_t kQvMaster = 0x0800; // versions 13-15, type parameter ChairType
inline constexpr std::uint16_t kPower = 0x0100;    // versions 11-12, type parameter PowerRating
inline constexpr std::uint16_t kSeating = 0x0A00;  // versions 2-3, type linked to the master's
inline constexpr std::uint16_t kZema = 0xA000;     // versions 0-1, no type parameter
// Program fixture: type linked to the master's, ID below it.
inline constexpr std::uint16_t kLinkedBelow = 0x0780;

inline MOD_INFO Info(std::uint16_t version, std::uint16_t type = KM_Module::kTypeUnknown) {
    MOD_INFO info;
    std::fill(std::begin(info.versions), std::end(info.versions), std::uint16_t{0xFFFF});
    info.versions[0] = version;
    info.type = type;
    return info;
}

// A program shaped like the system the map describes: built, then typed from the map with
// defaults.
inline std::unique_ptr<KP_Program> MakeProgram(const KP_ModuleInfoMap& info) {
    program_files_test::ProgramDatabase();
    auto program = std::make_unique<KP_Program>();
    EXPECT_TRUE(KP_ProgramMethods::CreateUntypedModules(program.get(), info, true));
    EXPECT_TRUE(KP_ProgramMethods::AddTypeToModules(program.get(), info, true, true));
    return program;
}

inline KM_Module* ModuleOf(const KP_Program& program, std::uint16_t moduleId) {
    KM_Module* module = nullptr;
    return program.GetModulePtrByModID(moduleId, &module) ? module : nullptr;
}

inline std::vector<std::uint16_t> ModuleIds(const KP_Program& program) {
    std::vector<std::uint16_t> ids;
    for (int index = 0; index < program.NumModules(); ++index) {
        std::uint16_t id = 0;
        EXPECT_TRUE(program.GetModuleID(index, id));
        ids.push_back(id);
    }
    return ids;
}

inline KM_ValueParamABC* Param(KM_Module* module, const std::string& identifier) {
    std::uint16_t id = 0;
    if (module == nullptr || !KM_ModuleBuilder::ResolveItemId(module, identifier, id)) {
        ADD_FAILURE() << "no parameter " << identifier;
        return nullptr;
    }
    KM_ValueParamABC* param = nullptr;
    EXPECT_TRUE(KM_ValueParamABC::SafeCast(module->GetItem(id), param)) << identifier;
    return param;
}

inline std::uint32_t Value(KM_Module* module, const std::string& identifier) {
    std::uint32_t value = 0xDEADBEEF;
    KM_ValueParamABC* param = Param(module, identifier);
    EXPECT_TRUE(param != nullptr && param->GetValue(value)) << identifier;
    return value;
}

// Sets the value as the program does, past the access test.
inline void SetValue(KM_Module* module, const std::string& identifier, std::uint32_t value) {
    KS_Security::DisableScope securityOff;
    KM_ValueParamABC* param = Param(module, identifier);
    ASSERT_TRUE(param != nullptr && param->SetValue(value, KM_ChangeMark::User)) << identifier;
}

// The lines of the first stored frame of the operation; empty when none was left.
inline std::vector<std::string> FrameOf(const std::string& operation) {
    for (const std::vector<std::string>& frame : KP_Errors::GetAdditionalErrorInfo()) {
        if (!frame.empty() && frame.front() == operation) {
            return frame;
        }
    }
    return {};
}

// The name of a parameterised case: its description with every character that is not a letter
// or a digit made '_'.
template <typename Case> std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name = info.param.what;
    for (char& ch : name) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class ProgramMethodsTest : public testing::Test {
protected:
    void SetUp() override {
        program_files_test::ProgramDatabase();
        CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_STANDARD);
        KP_Errors::GetAdditionalErrorInfo();
    }
    void TearDown() override { KP_Errors::GetAdditionalErrorInfo(); }
};

} // namespace program_methods_test
