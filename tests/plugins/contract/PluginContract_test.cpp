// Every plug-in the build makes, as the program loads it: exactly the four exports, their
// answers, the version record, the way it finds the core library, and its file's permissions.
#include "BuiltPlugins.h"
#include "LoadedPlugin.h"

#include "common/PluginRow.h"
#include "common/plugin_api.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace plugin_contract_test {
namespace {

// Each plug-in is held to what it declares: the row its exports are made from, read out of the
// loaded library, and the VERSION of its add_orvane_plugin call. A plug-in needs no line here.
TEST(PluginContract, EveryPluginBuiltIsMadeFromARowAndDeclaresItsVersion) {
    ASSERT_FALSE(kBuiltPlugins.empty());
    for (const BuiltPlugin& plugin : kBuiltPlugins) {
        SCOPED_TRACE(plugin.name);
        LoadedPlugin library(plugin.file);
        const PluginRow* row = library.Row();
        ASSERT_NE(row, nullptr) << "its exports are not made by ORVANE_PLUGIN_EXPORTS(row)";
        EXPECT_NE(row->displayName, nullptr);
        EXPECT_NE(row->procedure, nullptr);
        EXPECT_FALSE(plugin.version.empty());
    }
}

TEST(PluginContract, ExportsExactlyTheFourFunctions) {
    const std::set<std::string> expected{"Execute", "GetName", "PreExecute", "Validate"};
    for (const BuiltPlugin& plugin : kBuiltPlugins) {
        std::set<std::string> exported;
        for (const std::string& line :
             OutputLines(std::string(KVT_TEST_NM) + " -D --defined-only " + Quoted(plugin.file))) {
            std::istringstream words(line);
            std::string address;
            std::string kind;
            std::string name;
            if (words >> address >> kind >> name) {
                exported.insert(name);
            }
        }
        EXPECT_EQ(exported, expected) << plugin.file;
    }
}

TEST(PluginContract, ValidatesNamesItselfAndChecksTheCallInOrder) {
    for (const BuiltPlugin& plugin : kBuiltPlugins) {
        SCOPED_TRACE(plugin.name);
        LoadedPlugin library(plugin.file);
        ASSERT_TRUE(library.Complete());
        const PluginRow* row = library.Row();
        ASSERT_NE(row, nullptr);
        const std::string displayName = row->displayName;

        EXPECT_EQ(library.validate(), O6P_INTERFACE_VERSION);

        std::array<char, 64> buffer;
        buffer.fill('x');
        const int length = library.getName(buffer.data());
        EXPECT_EQ(std::string(buffer.data()), displayName);
        EXPECT_EQ(length, static_cast<int>(displayName.size()));
        EXPECT_EQ(buffer[39], '\0');
        EXPECT_EQ(std::string(buffer.data() + 40, 24), std::string(24, 'x'));

        struct Call {
            std::int32_t mode;
            std::int32_t major;
            const char* port;
            int answer;
        };
        const int wrongModeFirst = row->checksMode ? O6P_WRONG_MODE : O6P_WRONG_VERSION;
        const Call calls[] = {
            {0, 6, "COM3", O6P_ACCEPTED},
            {1, 6, "COM3", row->checksMode ? O6P_WRONG_MODE : O6P_ACCEPTED},
            {0, 5, "COM3", O6P_WRONG_VERSION},
            {1, 5, "COM3", wrongModeFirst},
            {0, 6, nullptr, O6P_WRONG_PORT},
            {0, 6, "COM123456789", O6P_ACCEPTED},
        };
        for (const Call& call : calls) {
            EXPECT_EQ(library.preExecute(0, call.mode, call.major, 0, 1700000000, call.port),
                      call.answer)
                << "mode " << call.mode << ", major " << call.major << ", port "
                << (call.port != nullptr ? call.port : "null");
        }
        // Loaded alone, without the program's application, Execute runs nothing and returns.
        library.execute();
    }
}

// The record the update survey reads: the version the plug-in's caption shows, VERSION x.y as
// the file version x.y.0.0.
TEST(PluginContract, RecordsItsVersion) {
    for (const BuiltPlugin& plugin : kBuiltPlugins) {
        std::ifstream file(plugin.file, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        const std::string content = bytes.str();
        EXPECT_NE(content.find("KVT-VERSION-RECORD\nFileVersion=" + plugin.version + ".0.0\n"),
                  std::string::npos)
            << plugin.file;
        EXPECT_NE(content.find("OriginalFilename=" + plugin.name + ".o6p\n"), std::string::npos)
            << plugin.file;
    }
}

// Loaded alone, in the build or installed, a plug-in finds the one core library in "bin" beside
// its data folder, and nothing else; and it is a file others cannot change.
TEST(PluginContract, FindsTheCoreLibraryBesideTheProgramAndOnlyThere) {
    namespace fs = std::filesystem;
    for (const BuiltPlugin& plugin : kBuiltPlugins) {
        SCOPED_TRACE(plugin.file);
        std::vector<std::string> runPaths;
        std::vector<std::string> needed;
        for (const std::string& line :
             OutputLines(std::string(KVT_TEST_READELF) + " -d " + Quoted(plugin.file))) {
            const std::size_t open = line.find('[');
            const std::size_t close = line.rfind(']');
            if (open == std::string::npos || close == std::string::npos) {
                continue;
            }
            const std::string value = line.substr(open + 1, close - open - 1);
            if (line.find("(RUNPATH)") != std::string::npos ||
                line.find("(RPATH)") != std::string::npos) {
                runPaths.push_back(value);
            } else if (line.find("(NEEDED)") != std::string::npos) {
                needed.push_back(value);
            }
        }
        EXPECT_EQ(runPaths, std::vector<std::string>{"$ORIGIN/../../bin"});
        EXPECT_NE(std::find(needed.begin(), needed.end(), "libKVT_Core.so.6"), needed.end());
        EXPECT_TRUE(std::none_of(needed.begin(), needed.end(), [](const std::string& library) {
            return library.find("_html") != std::string::npos;
        })) << testing::PrintToString(needed);
        const fs::path core = fs::path(plugin.file).parent_path() / "../../bin/libKVT_Core.so.6";
        EXPECT_TRUE(fs::exists(core)) << core;
        if (fs::exists(core)) {
            EXPECT_TRUE(fs::equivalent(core, fs::path(KVT_TEST_BIN_DIR) / "libKVT_Core.so.6"));
        }

        struct stat status {};
        ASSERT_EQ(stat(plugin.file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0644U);
    }
}

} // namespace
} // namespace plugin_contract_test
