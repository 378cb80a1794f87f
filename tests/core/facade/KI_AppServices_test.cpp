/*
 * Checks the log calls and the module database scan of KI_AppServices by their effects on
 * process-wide singletons. The log tests fix the tick with a scoped clock, capture the GUI log,
 * write through the static calls and compare the text once the capture is closed. The scan test
 * compares the module count before and after a repeated scan.
 */
#include "facade/KI_AppServices.h"

#include "services/mdb/KS_ModuleDatabase.h"
#include "support/LogCapture.h"
#include "support/ManualClockScope.h"
#include "support/SampleDatabaseScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app_services_test {

TEST(AppServicesLog, WritesTheTickAndTheTextAsItStandsIntoTheGUILog) {
    ManualClockScope clock(4321);
    LogCapture gui(KS_Log::kDefaultFilter, CSingleton<KS_GUILog>::Instance());
    LogCapture main;
    KI_AppServices::LogGUI("GUIManager", "App closed");
    // The text holds %s, %n and %d: used as a format string it would come out changed or make the
    // call read arguments that were not passed.
    KI_AppServices::LogGUI("GUIManager", "COM port set to %s%n%d");
    EXPECT_EQ(gui.CloseToLines(),
              (std::vector<std::string>{"\t      4321 : App closed",
                                        "\t      4321 : COM port set to %s%n%d"}));
    EXPECT_TRUE(main.CloseToLines().empty()) << "the GUI log's lines go to the GUI log only";
}

// The log reader drops each line's indentation, so the raw log shows that each line starts with
// its own blank, nothing in front of it.
TEST(AppServicesLog, WritesALineWithoutTickAsItStands) {
    // The tick is fixed so that the search for 4321 at the end can tell whether one was written.
    ManualClockScope clock(4321);
    LogCapture gui(KS_Log::kDefaultFilter, CSingleton<KS_GUILog>::Instance());
    KI_AppServices::LogGUILine("FTDIConfig", " RegKey.Create FAIL!  %d \n");
    KI_AppServices::LogGUILine("FTDIConfig", " Driver found: ttyUSB0\n");
    const std::string plain = gui.Close();
    // Both texts bring their own newline; finding them back to back shows that the call adds none.
    EXPECT_NE(plain.find("\n RegKey.Create FAIL!  %d \n Driver found: ttyUSB0\n"),
              std::string::npos)
        << plain;
    EXPECT_EQ(plain.find("4321"), std::string::npos) << "no tick counter: " << plain;
}

TEST(AppServicesModuleDatabase, ScansTheLibrariansFolder) {
    SampleDatabaseScope database; // points the librarian at the sample and scans once
    const int modules = CSingleton<KS_ModuleDatabase>::Instance()->NumModules();
    // With an empty database, equal counts before and after would prove nothing.
    ASSERT_GT(modules, 0);
    EXPECT_TRUE(KI_AppServices::ScanModuleDatabase());
    EXPECT_EQ(CSingleton<KS_ModuleDatabase>::Instance()->NumModules(), modules)
        << "a second scan registers nothing twice";
}

} // namespace app_services_test
