// Every plug-in built, run as the program runs it, inside a running application: Execute opens
// the port of the last call PreExecute accepted, once; a refused call or a second Execute opens
// nothing. The port is a pseudo-terminal with no controller behind it, so every run ends at the
// log-on, before any plug-in's own procedure.
#include "BuiltPlugins.h"
#include "LoadedPlugin.h"

#include "common/ConnectController.h"

#include "support/GuiTest.h"
#include "support/ManualClockScope.h"
#include "support/PseudoTerminal.h"
#include "support/SampleDatabaseScope.h"

#include <gtest/gtest.h>

#include <string>

namespace plugin_contract_run_test {
namespace {

constexpr std::uint16_t kPort = 12;
constexpr std::int32_t kHostMajor = 6;
constexpr std::int64_t kSeconds = 1700000000;

TEST(PluginContractRun, ExecuteOpensThePortOfTheLastAcceptedCallOnce) {
    SampleDatabaseScope database;
    // The waits for a controller that never answers pass at once.
    ManualClockScope clock;
    PseudoTerminal line(kPort);
    for (const BuiltPlugin& plugin : kBuiltPlugins) {
        SCOPED_TRACE(plugin.name);
        LoadedPlugin library(plugin.file);
        ASSERT_TRUE(library.Complete());

        // Refused: no box (the harness fails any box no test expects), nothing on the line.
        EXPECT_EQ(library.preExecute(0, 0, 5, 0, kSeconds, "COM12"), O6P_WRONG_VERSION);
        library.execute();
        EXPECT_EQ(library.preExecute(0, 0, kHostMajor, 0, kSeconds, nullptr), O6P_WRONG_PORT);
        library.execute();
        EXPECT_TRUE(line.Take().empty());

        // Accepted: "COM12" opens port 12, where no controller answers.
        ASSERT_EQ(library.preExecute(0, 0, kHostMajor, 0, kSeconds, "COM12"), O6P_ACCEPTED);
        wxTEST_DIALOG(library.execute(), gui_test::ExpectBox(connect_texts::kLogOn, wxID_OK));
        EXPECT_FALSE(line.Take().empty()) << "port 12 was not opened";

        // The run disarmed the plug-in.
        library.execute();
        EXPECT_TRUE(line.Take().empty());

        // A name of 12 characters is kept as its first 9, "COM123456": no port of 1 to 256.
        ASSERT_EQ(library.preExecute(0, 0, kHostMajor, 0, kSeconds, "COM123456789"), O6P_ACCEPTED);
        wxTEST_DIALOG(library.execute(), gui_test::ExpectBox(connect_texts::kOpenPort, wxID_OK));
        EXPECT_TRUE(line.Take().empty());
    }
}

} // namespace
} // namespace plugin_contract_run_test
