// What the facade's tests share: a facade over the sample and program fixture databases, a way
// to make a built program its current one, and the displays of a module.
#pragma once

#include "comms/thread/KS_CommsThread.h"
#include "core/program/methods/ProgramMethods.h"
#include "facade/KI_OrvProg.h"
#include "model/items/KM_ItemIterator.h"
#include "model/params/KM_ParamDisplayABC.h"
#include "support/SampleDatabaseWith.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Reaches the facade's current program, which only a reset, a read or an open replace.
class KI_OrvProgPeer {
public:
    static void SetProgram(KI_OrvProg& facade, std::shared_ptr<KP_Program> program) {
        facade.m_program = std::move(program);
    }
    static std::shared_ptr<KP_Program> Program(const KI_OrvProg& facade) {
        return facade.m_program;
    }
    static KS_CommsThread& CommsThread(KI_OrvProg& facade) { return facade.CommsThread(); }
    static const FILE_INFO_DATA& FileInfo(const KI_OrvProg& facade) { return facade.m_fileInfo; }
    static void CreateConversionFailureInfo(KI_OrvProg& facade, KP_Program* source,
                                            KP_Program* converted) {
        facade.CreateConversionFailureInfo(source, converted);
    }
    static CONVERSION_RESULT DecideConversion(const KI_ConversionFindings& findings, bool force) {
        return KI_OrvProg::DecideConversion(findings, force);
    }
};

namespace facade_test {

using program_methods_test::Info;
using program_methods_test::kPower;
using program_methods_test::kQvMaster;
using program_methods_test::kSeating;

// The QV system of the sample database: master 15 type 1, power module 12 type 1, seating 3.
inline KP_ModuleInfoMap QvSystem() {
    return {{kQvMaster, Info(15, 1)}, {kPower, Info(12, 1)}, {kSeating, Info(3, 1)}};
}

// The modules as a connected system reports them: every type compatible.
inline KP_ModuleInfoMap AnyType(KP_ModuleInfoMap info) {
    for (auto& [moduleId, entry] : info) {
        AddToRangeList(&entry.compatibleTypes,
                       RANGE_PAIR{KM_Module::kTypeAll, KM_Module::kTypeAll});
    }
    return info;
}

using ValueKey = std::pair<std::uint16_t, std::uint16_t>; // module ID, item ID

// Every value the program's value parameters hold.
inline std::map<ValueKey, std::uint32_t> ValuesOf(const KP_Program& program) {
    std::map<ValueKey, std::uint32_t> values;
    for (int index = 0; index < program.NumModules(); ++index) {
        KM_Module* module = nullptr;
        if (!program.GetModulePtr(index, module)) {
            continue;
        }
        KM_MapIterator walk(module->GetItemMap());
        for (walk.First(); !walk.IsDone(); walk.Next()) {
            KM_ValueParamABC* param = nullptr;
            std::uint32_t value = 0;
            if (KM_ValueParamABC::SafeCast(walk.GetCurrentItem(), param) &&
                param->GetValue(value)) {
                values[{module->GetModuleID(), param->GetID()}] = value;
            }
        }
    }
    return values;
}

// Every parameter display of the module, in ascending item ID.
inline std::vector<KM_ParamDisplayABC*> DisplaysOf(KM_Module& module) {
    std::vector<KM_ParamDisplayABC*> displays;
    KM_MapIterator walk(module.GetItemMap());
    for (walk.First(); !walk.IsDone(); walk.Next()) {
        KM_ParamDisplayABC* display = nullptr;
        if (KM_ParamDisplayABC::SafeCast(walk.GetCurrentItem(), display)) {
            displays.push_back(display);
        }
    }
    return displays;
}

class FacadeTest : public program_methods_test::ProgramMethodsTest {
protected:
    void SetUp() override {
        ProgramMethodsTest::SetUp();
        CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_ENGINEERING);
    }
    void TearDown() override {
        CSingleton<KS_Security>::Instance()->SetUiMode(UIMODE_STANDARD);
        ProgramMethodsTest::TearDown();
    }

    // The program built from the map becomes the facade's current one.
    KP_Program& Install(const KP_ModuleInfoMap& info) {
        std::shared_ptr<KP_Program> program = program_methods_test::MakeProgram(info);
        KI_OrvProgPeer::SetProgram(facade, program);
        return *program;
    }
    KM_Module& Module(std::uint16_t moduleId) {
        KM_Module* module = program_methods_test::ModuleOf(*facade.GetCurrentProgram(), moduleId);
        EXPECT_NE(module, nullptr) << std::hex << moduleId;
        return *module;
    }

    // A database of fixture modules besides the sample's, when a test chose one: it outlives the
    // facade's programs, whose modules borrow its definitions.
    std::optional<SampleDatabaseWith> m_fixtureDatabase;
    KI_OrvProg facade;
};

} // namespace facade_test
