/*
 * Runs the type check and the version check on pairs of programs, one to be written and one
 * standing for the connected system, and compares both the answer and the error details each check
 * leaves. The pairs come from a table of module lists; every row is built into two programs and
 * passed through both checks, type first. The details are read back straight after each check, by
 * the name of the method that recorded them.
 */
#include "program/methods/KP_Compatibility.h"

#include "core/program/methods/ProgramMethods.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace program_methods_test;

// In the rows, 0 means accepted, 1 a missing module, 2 a type that is not allowed and 3 a version
// that is not accepted. An empty frame goes with a result of 0.
struct CompatibilityCase {
    const char* what;
    KP_ModuleInfoMap program;
    KP_ModuleInfoMap connected;
    int typeResult;
    int versionResult;
    // The details the type check's frame keeps, then the version check's.
    std::vector<std::string> typeFrame;
    std::vector<std::string> versionFrame;
};

// GoogleTest finds this function through the type's namespace and prints the row's description
// instead of its raw bytes.
void PrintTo(const CompatibilityCase& c, std::ostream* out) {
    *out << c.what;
}

class Compatibility : public ProgramMethodsTest,
                      public testing::WithParamInterface<CompatibilityCase> {};

// The connected system's master 14 allows types 1 and 2 and accepts versions 13 and 14; 15
// adds type 3 and accepts 13 to 15.
const CompatibilityCase kCases[] = {
    {"same version and an allowed type",
     {{kQvMaster, Info(15, 3)}},
     {{kQvMaster, Info(15, 1)}},
     0,
     0,
     {},
     {}},
    {"older version accepted",
     {{kQvMaster, Info(14, 1)}, {kSeating, Info(2)}},
     {{kQvMaster, Info(15, 1)}, {kSeating, Info(3)}},
     0,
     0,
     {},
     {}},
    {"newer version refused",
     {{kQvMaster, Info(15, 1)}},
     {{kQvMaster, Info(14, 1)}},
     0,
     3,
     {},
     {"Module ID: 0x0800", "program module Version: 0x000F", "System module Version: 0x000E"}},
    {"type the system does not allow",
     {{kQvMaster, Info(15, 3)}},
     {{kQvMaster, Info(14, 1)}},
     2,
     3,
     {"Module ID: 0x0800", " Type incomparability", "program module type: 0x0003",
      "System module type: 0x0001"},
     {"Module ID: 0x0800", "program module Version: 0x000F", "System module Version: 0x000E"}},
    {"missing module",
     {{kQvMaster, Info(15, 1)}, {kZema, Info(1)}},
     {{kQvMaster, Info(15, 1)}},
     1,
     1,
     {"Module ID: 0xA000", " Module does not exist"},
     {"Module ID: 0xA000", " Module does not exist"}},
    // 0x0100 is listed first and missing; the master behind it does not fit.
    {"missing module before one that does not fit",
     {{kPower, Info(11, 1)}, {kQvMaster, Info(15, 3)}},
     {{kQvMaster, Info(14, 1)}},
     2,
     3,
     {"Module ID: 0x0800", " Type incomparability", "program module type: 0x0003",
      "System module type: 0x0001"},
     {"Module ID: 0x0800", "program module Version: 0x000F", "System module Version: 0x000E"}},
};

// A worse finding replaces a milder one, together with its details. In the last row the missing
// 0x0100 alone would give 1, but the master behind it raises the type check to 2 and the version
// check to 3, and only the master's details remain.
TEST_P(Compatibility, EachCheckAnswersItsMostSevereFinding) {
    const CompatibilityCase& c = GetParam();
    auto program = MakeProgram(c.program);
    auto system = MakeProgram(c.connected);
    KP_Errors::GetAdditionalErrorInfo();

    EXPECT_EQ(
        KP_ProgramMethods::CheckProgramTypeCompatibility(program.get(), system.get(), c.connected),
        c.typeResult);
    std::vector<std::string> typeFrame =
        FrameOf("KP_ProgramMethods::CheckProgramTypeCompatibility");
    // The rows leave out the first entry of the frame. An accepted pair may have no frame at all,
    // and erasing from an empty vector is undefined, hence the test.
    if (!typeFrame.empty()) {
        typeFrame.erase(typeFrame.begin());
    }
    EXPECT_EQ(typeFrame, c.typeFrame);

    EXPECT_EQ(KP_ProgramMethods::CheckProgramVersionCompatibility(program.get(), system.get(),
                                                                  c.connected),
              c.versionResult);
    std::vector<std::string> versionFrame =
        FrameOf("KP_ProgramMethods::CheckProgramVersionCompatibility");
    if (!versionFrame.empty()) {
        versionFrame.erase(versionFrame.begin());
    }
    EXPECT_EQ(versionFrame, c.versionFrame);
}

INSTANTIATE_TEST_SUITE_P(Cases, Compatibility, testing::ValuesIn(kCases),
                         CaseName<CompatibilityCase>);

} // namespace
