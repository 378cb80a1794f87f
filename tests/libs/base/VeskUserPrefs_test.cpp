/*
 * Checks how the program's preferences are loaded, defaulted and saved in two files, machine.prefs
 * and user.prefs, of a key folder made for each test. Constructing a VeskUserPrefs stands for a
 * program start, which loads the files and writes missing values back; destroying it stands for
 * the exit, which saves again. The tests therefore put text in the files, start, look at the
 * fields, and then parse the files themselves to see what was stored. Later tests cover files that
 * may not be written or read, the remembered proxy user, and reads from a second thread.
 */
#include "base/VeskUserPrefs.h"

#include "base/PrefsCipher.h"
#include "services/files/KS_FileCipher.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Both lists are in the order the values have in their files, because the clean-start test
// compares the names one by one in sequence.
const char* const kMachineNames[] = {"SharedFilesPath", "OrvaneDirectory", "SharedDataDirectory",
                                     "RememberUser",    "WebUpdateUrl",    "LogFilter",
                                     "VerifyLogFilter", "GUILogFilter"};
// ProxyData has to stay at index 5: the clean-start test erases that position to get the names
// expected before the exit.
const char* const kUserNames[] = {"ComPortCurrent", "IncludeTPNStrings", "UserModeCurrent",
                                  "LanguageName",   "PerformPowerCycle", "ProxyData",
                                  "WindowPlacement"};

// The preferences of one test in a folder of its own, as the program keeps them.
class VeskUserPrefsTest : public testing::Test {
protected:
    std::string MachineFile() const { return m_keyPath + "/machine.prefs"; }
    std::string UserFile() const { return m_keyPath + "/user.prefs"; }
    // For a test that writes a file before the first start.
    void MakeKeyFolder() const { fs::create_directories(m_keyPath); }

    // Resetting the returned pointer ends the run and triggers the saving, so a test can look at
    // the files both before and after the exit.
    std::unique_ptr<VeskUserPrefs> Start() { return std::make_unique<VeskUserPrefs>(m_keyPath); }

    // Parses what is on disk now, independent of the values a running VeskUserPrefs holds in
    // memory.
    static PrefsKey Stored(const std::string& file) { return PrefsKey::Parse(ReadWholeFile(file)); }

    // Takes the names straight from the text, which keeps their order and spelling. In a line
    // starting with "LogFilter" in quotes the second quote is at index 10, so 9 characters are
    // taken from index 1. Lines that do not begin with a quote are passed over.
    static std::vector<std::string> NamesIn(const std::string& file) {
        std::vector<std::string> names;
        std::istringstream lines(ReadWholeFile(file));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line[0] == '"') {
                names.push_back(line.substr(1, line.find('"', 1) - 1));
            }
        }
        return names;
    }

    // Must be declared before m_keyPath, whose initializer uses it; members are initialized in the
    // order of declaration.
    TempFolder m_folder;
    const std::string m_keyPath = m_folder / "config/Korvalt/Orvane 6";
};

// Builds a record whose values differ from the defaults, so a test can tell whether it was taken,
// then cuts it or pads it with 0x7F bytes to the size asked for. The load cases use 44, the
// accepted size, and 40 and 48 on either side of it.
std::string PlacementRecord(std::size_t size) {
    WindowPlacement placement;
    placement.showCommand = 3;
    placement.normalPosition = {10, 20, 1010, 720};
    std::string record = placement.ToRecord();
    record.resize(size, '\x7F');
    return record;
}

// Two lowercase digits a byte, the form a binary value has in the files. The cast matters where
// char is signed: a byte such as 0xB2 would otherwise shift to a negative index.
std::string HexOf(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char byte : bytes) {
        hex.push_back(kDigits[static_cast<unsigned char>(byte) >> 4]);
        hex.push_back(kDigits[static_cast<unsigned char>(byte) & 0x0F]);
    }
    return hex;
}

// Deciphers whole blocks as the program's file cipher does, with the trailer they would have.
std::string DecipherBlocks(const std::vector<std::uint8_t>& blocks) {
    // The stored proxy data has no trailer, but ReadEncipheredFile expects a check value after the
    // blocks, so one is worked out over them and appended.
    KS_FileCipher::KS_CheckValue check(KS_FileCipher::kCheckPolynomial,
                                       KS_FileCipher::kCheckInitialValue);
    check.Update(blocks.data(), blocks.size());
    std::string file(blocks.begin(), blocks.end());
    // Appends the complement of the check value, lowest byte first: 0x11223344 would go out as 44
    // 33 22 11.
    for (int shift = 0; shift < 32; shift += 8) {
        file.push_back(static_cast<char>((~check.Value() >> shift) & 0xFFu));
    }
    std::istringstream in(file);
    std::vector<std::uint8_t> plain;
    EXPECT_TRUE(ReadEncipheredFile(in, plain));
    return std::string(plain.begin(), plain.end());
}

TEST_F(VeskUserPrefsTest, CleanStartWritesBackEveryValueButProxyDataAndExitWritesThatToo) {
    auto prefs = Start();
    EXPECT_EQ(NamesIn(MachineFile()),
              std::vector<std::string>(std::begin(kMachineNames), std::end(kMachineNames)));
    std::vector<std::string> userButProxy(std::begin(kUserNames), std::end(kUserNames));
    // Removes ProxyData, which a start does not write back while it is empty.
    userButProxy.erase(userButProxy.begin() + 5);
    EXPECT_EQ(NamesIn(UserFile()), userButProxy);

    const PrefsKey machine = Stored(MachineFile());
    EXPECT_EQ(*machine.Find("SharedDataDirectory"), PrefsValue::Sz(prefs->sharedDataDirectory));
    // The path of the shared files is expected to follow from the data folder of the same run, not
    // from a fixed text.
    EXPECT_EQ(*machine.Find("SharedFilesPath"),
              PrefsValue::Sz(prefs->sharedDataDirectory + "/Programs"));
    EXPECT_EQ(*machine.Find("RememberUser"), PrefsValue::Sz("false"));
    EXPECT_EQ(*machine.Find("WebUpdateUrl"), PrefsValue::Sz(VeskUserPrefs::kDefaultWebUpdateUrl));
    EXPECT_EQ(*machine.Find("GUILogFilter"), PrefsValue::Dword(255));
    const PrefsKey user = Stored(UserFile());
    EXPECT_EQ(*user.Find("ComPortCurrent"), PrefsValue::Sz("COM1"));
    EXPECT_EQ(*user.Find("UserModeCurrent"), PrefsValue::Dword(3));
    EXPECT_EQ(*user.Find("PerformPowerCycle"), PrefsValue::Sz("true"));
    EXPECT_EQ(*user.Find("WindowPlacement"), PrefsValue::Binary(WindowPlacement().ToRecord()));

    struct stat status {};
    ASSERT_EQ(::stat(UserFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "the user file may hold the remembered proxy user";
    ASSERT_EQ(::stat(m_keyPath.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0077, 0u) << "folders are made 0700";

    // The exit saves every value, so ProxyData now appears in its place among the others, as an
    // empty binary value.
    prefs.reset();
    EXPECT_EQ(NamesIn(UserFile()),
              std::vector<std::string>(std::begin(kUserNames), std::end(kUserNames)));
    EXPECT_EQ(*Stored(UserFile()).Find("ProxyData"), PrefsValue::Binary(""));
}

TEST_F(VeskUserPrefsTest, DefaultsOfTheLinuxInstallation) {
    const auto prefs = Start();
    // On a clean start the program folder is the one holding the running executable, here the test
    // binary itself.
    EXPECT_EQ(prefs->orvaneDirectory, fs::read_symlink("/proc/self/exe").parent_path().string());
    // Only the end is compared, because what comes before it depends on the user and the
    // environment.
    EXPECT_TRUE(prefs->sharedDataDirectory.ends_with("/Korvalt/Orvane 6"));
    EXPECT_TRUE(std::string(VeskUserPrefs::kDefaultWebUpdateUrl).starts_with("https://"));
    EXPECT_TRUE(
        std::string(VeskUserPrefs::kDefaultWebUpdateUrl).ends_with("/vesk.asmx/VeskUpdatesInfo"));
    EXPECT_EQ(prefs->WebUpdateUrl(), VeskUserPrefs::kDefaultWebUpdateUrl);
    EXPECT_EQ(prefs->windowPlacement.length, 44u);
    EXPECT_EQ(prefs->windowPlacement.showCommand, 5u);
    EXPECT_EQ(prefs->windowPlacement.normalPosition, (WindowRect{0, 0, 768, 1366}));
    EXPECT_FALSE(prefs->RememberUser());
    EXPECT_TRUE(prefs->ProxyData().empty());
}

// One stored line, the file it goes into (machine.prefs when machine is true, otherwise
// user.prefs), and what a start must make of it in memory and on disk.
struct LoadCase {
    const char* what;
    bool machine;
    std::string line;
    std::function<void(const VeskUserPrefs&)> check;
    // The value's line in the file after start-up; empty when it is still the stored line.
    std::string lineAfterStart;
};

TEST_F(VeskUserPrefsTest, EachStoredValueLoadsByTheRuleOfItsKind) {
    // The cases show three outcomes. A usable value is taken. A missing value, or one of the wrong
    // type, gets its default both in memory and in the file: UserModeCurrent stored as the text 5
    // becomes dword 3. A value of the right type with unusable contents, such as a string without
    // its zero or a placement of 40 bytes, gives the default in memory while the file keeps what
    // it had.
    const LoadCase cases[] = {
        {"a switch is true only for \"true\"", false, R"("PerformPowerCycle"=sz:"TRUE\0")",
         [](const auto& p) { EXPECT_FALSE(p.performPowerCycle); }, ""},
        {"a switch stored as a number gets its default written back", false,
         R"("PerformPowerCycle"=dword:00000000)",
         [](const auto& p) { EXPECT_TRUE(p.performPowerCycle); },
         R"("PerformPowerCycle"=sz:"true\0")"},
        {"a machine switch is taken", true, R"("RememberUser"=sz:"true\0")",
         [](const auto& p) { EXPECT_TRUE(p.RememberUser()); }, ""},
        {"a number stored as text is replaced by its default as a dword", false,
         R"("UserModeCurrent"=sz:"5\0")", [](const auto& p) { EXPECT_EQ(p.userModeCurrent, 3u); },
         R"("UserModeCurrent"=dword:00000003)"},
        {"a dword is taken", false, R"("UserModeCurrent"=dword:00000001)",
         [](const auto& p) { EXPECT_EQ(p.userModeCurrent, 1u); }, ""},
        {"a machine dword is taken", true, R"("LogFilter"=dword:0000000f)",
         [](const auto& p) { EXPECT_EQ(p.logFilter, 15u); }, ""},
        {"names ignore case", true, R"("verifylogfilter"=dword:00000007)",
         [](const auto& p) { EXPECT_EQ(p.verifyLogFilter, 7u); }, ""},
        {"expand_sz is taken as it stands", false, R"("LanguageName"=expand_sz:"Deutsch\0")",
         [](const auto& p) { EXPECT_EQ(p.languageName, "Deutsch"); }, ""},
        {"a string ends at its first zero", false, R"("ComPortCurrent"=sz:"COM7\0junk\0")",
         [](const auto& p) { EXPECT_EQ(p.comPortCurrent, "COM7"); }, ""},
        {"a string without its zero is not taken (nor written back)", false,
         R"("LanguageName"=sz:"Deutsch")",
         [](const auto& p) { EXPECT_EQ(p.languageName, "English"); }, ""},
        {"a text stored as binary gets its default written back", true,
         R"("WebUpdateUrl"=binary:6869)",
         [](const auto& p) { EXPECT_EQ(p.WebUpdateUrl(), VeskUserPrefs::kDefaultWebUpdateUrl); },
         "\"WebUpdateUrl\"=sz:\""s + VeskUserPrefs::kDefaultWebUpdateUrl + "\\0\""},
        {"a malformed line is a missing value", false, R"("ComPortCurrent"=sz:COM7)",
         [](const auto& p) { EXPECT_EQ(p.comPortCurrent, "COM1"); },
         R"("ComPortCurrent"=sz:"COM1\0")"},
        {"a placement of 44 bytes is taken", false,
         "\"WindowPlacement\"=binary:" + HexOf(PlacementRecord(44)),
         [](const auto& p) {
             // These differ from the defaults, 5 and {0, 0, 768, 1366}, so they can only have come
             // from the stored record.
             EXPECT_EQ(p.windowPlacement.showCommand, 3u);
             EXPECT_EQ(p.windowPlacement.normalPosition, (WindowRect{10, 20, 1010, 720}));
         },
         ""},
        {"a placement of 40 bytes keeps the default", false,
         "\"WindowPlacement\"=binary:" + HexOf(PlacementRecord(40)),
         [](const auto& p) { EXPECT_EQ(p.windowPlacement, WindowPlacement()); }, ""},
        {"a placement of 48 bytes keeps the default", false,
         "\"WindowPlacement\"=binary:" + HexOf(PlacementRecord(48)),
         [](const auto& p) { EXPECT_EQ(p.windowPlacement, WindowPlacement()); }, ""},
        {"empty proxy data is not written back", false, R"("ProxyData"=binary:)",
         [](const auto& p) { EXPECT_TRUE(p.ProxyData().empty()); }, ""},
        {"proxy data is taken", false, R"("ProxyData"=binary:0102)",
         [](const auto& p) {
             // The extra parentheses keep the macro from taking the comma inside the braces as one
             // between its arguments.
             EXPECT_EQ(p.ProxyData(), (std::vector<std::uint8_t>{1, 2}));
         },
         ""},
    };
    for (const LoadCase& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string file = test.machine ? MachineFile() : UserFile();
        // The exit of the previous case has saved a full set of values, so the folder is emptied
        // to leave just the line under test.
        fs::remove_all(m_keyPath);
        MakeKeyFolder();
        WriteWholeFile(file, test.line + "\n");
        const std::string name = test.line.substr(1, test.line.find('"', 1) - 1);
        {
            // The file is examined while prefs is still alive, because the exit would save again
            // and hide what the start alone wrote.
            const auto prefs = Start();
            test.check(*prefs);
            const PrefsKey afterStart = Stored(file);
            const std::string expected =
                test.lineAfterStart.empty() ? test.line : test.lineAfterStart;
            const PrefsValue* now = afterStart.Find(name);
            // The expected line goes through the same parser as the file, so type and contents are
            // compared and not the spelling of the line.
            const PrefsKey expectedKey = PrefsKey::Parse(expected);
            const PrefsValue* wanted = expectedKey.Find(name);
            if (wanted == nullptr) {
                EXPECT_EQ(now, nullptr) << "a malformed line stays missing";
            } else {
                ASSERT_NE(now, nullptr);
                EXPECT_EQ(*now, *wanted);
            }
        }
    }
}

// A machine file an administrator made read-only is read, never written: its values count,
// and its bytes and time stay as they were after the program ends.
TEST_F(VeskUserPrefsTest, ReadOnlyMachineFileIsUsedAndNeverTouched) {
    const std::string text = "\"SharedDataDirectory\"=sz:\"/srv/orvane data\\0\"\n"
                             "\"LogFilter\"=dword:00000003\n";
    MakeKeyFolder();
    WriteWholeFile(MachineFile(), text);
    // A time far in the past shows up any write, even one that puts back the same bytes. It is set
    // before the file becomes read-only.
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, MachineFile().c_str(), past, 0), 0);
    fs::permissions(MachineFile(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    auto prefs = Start();
    EXPECT_EQ(prefs->sharedDataDirectory, "/srv/orvane data");
    EXPECT_EQ(prefs->logFilter, 3u);
    EXPECT_EQ(prefs->guiLogFilter, 255u) << "a value the file lacks keeps its default";
    // Gives the exit a changed value to save; the file must nevertheless keep its 3.
    prefs->logFilter = 9;
    prefs.reset();

    struct stat status {};
    ASSERT_EQ(::stat(MachineFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(ReadWholeFile(MachineFile()), text);
    std::vector<std::string> names;
    // Lists the whole folder, since a save that was begun and given up could leave an extra file
    // beside the two.
    for (const auto& entry : fs::directory_iterator(m_keyPath)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"machine.prefs", "user.prefs"}))
        << "no temporary file left behind";
    EXPECT_NE(Stored(UserFile()).Find("ProxyData"), nullptr) << "the user side is saved as ever";
}

// A file that cannot be read is neither loaded nor replaced: saving defaults over it would lose
// values nobody could read.
TEST_F(VeskUserPrefsTest, UnreadableFileIsLeftAlone) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    MakeKeyFolder();
    WriteWholeFile(UserFile(), "\"ComPortCurrent\"=sz:\"COM9\\0\"\n");
    // The owner may write but not read, so a save would not be stopped by the file's mode; it has
    // to be held back because the loading failed.
    fs::permissions(UserFile(), fs::perms::owner_write);
    // A whole run, start and exit, so both occasions for writing are covered.
    Start().reset();
    // Reading is allowed again so that the test itself can compare the contents.
    fs::permissions(UserFile(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadWholeFile(UserFile()), "\"ComPortCurrent\"=sz:\"COM9\\0\"\n");
}

TEST_F(VeskUserPrefsTest, ValuesChangedDuringARunAreThereAtTheNextStartWithUnknownValuesKept) {
    MakeKeyFolder();
    WriteWholeFile(UserFile(), "\"SomethingElse\"=binary:0a0b\n");
    {
        // The inner block ends the first run, and its destructor saves the changes before the
        // second start reads them.
        auto prefs = Start();
        prefs->comPortCurrent = "COM4";
        prefs->includeTPNStrings = 1;
        prefs->performPowerCycle = false;
        prefs->windowPlacement.normalPosition = {1, 2, 3, 4};
        prefs->SetWebUpdateUrl("https://moved.example/updates");
    }
    const auto prefs = Start();
    EXPECT_EQ(prefs->WebUpdateUrl(), "https://moved.example/updates");
    EXPECT_EQ(prefs->comPortCurrent, "COM4");
    EXPECT_EQ(prefs->includeTPNStrings, 1u);
    EXPECT_FALSE(prefs->performPowerCycle);
    EXPECT_EQ(prefs->windowPlacement.normalPosition, (WindowRect{1, 2, 3, 4}));
    ASSERT_NE(Stored(UserFile()).Find("SomethingElse"), nullptr);
    // SomethingElse was the first line of the file, so finding it last shows that a save puts the
    // known values in front and carries unknown ones along behind them.
    EXPECT_EQ(NamesIn(UserFile()).back(), "SomethingElse") << "after the program's own values";
}

// The proxy dialog remembers the user, never the password: no file under the test's folders
// holds it, plain, in hexadecimal, or enciphered as the user-and-password text would be.
TEST_F(VeskUserPrefsTest, RememberedProxyUserKeepsNoPasswordAnywhere) {
    const std::string password = "s3cret";
    {
        auto prefs = Start();
        prefs->RememberProxyUser(true, "ann");
    }
    const auto prefs = Start();
    EXPECT_TRUE(prefs->RememberUser());
    // The user and a newline make 4 bytes, and 12 spaces fill them up to 16, the length compared
    // here and after deciphering.
    ASSERT_EQ(prefs->ProxyData().size(), 16u);
    const std::string deciphered = DecipherBlocks(prefs->ProxyData());
    EXPECT_EQ(deciphered, "ann\n            ");

    // The user and the password on two lines, enciphered together. Each secret is searched for as
    // raw bytes and in hexadecimal, because binary values are written to the files as hex digits.
    const std::vector<std::uint8_t> oldForm = EncipherText("ann\n" + password);
    const std::string forms[] = {password, HexOf(password),
                                 std::string(oldForm.begin(), oldForm.end()),
                                 HexOf(std::string(oldForm.begin(), oldForm.end()))};
    for (const auto& entry : fs::recursive_directory_iterator(m_folder.Path())) {
        const std::string content = ReadWholeFile(entry.path().string());
        for (const std::string& form : forms) {
            EXPECT_EQ(content.find(form), std::string::npos) << entry.path();
        }
    }
    // The search through the files cannot see inside enciphered data, so the deciphered text is
    // checked as well.
    EXPECT_EQ(deciphered.find(password), std::string::npos);
}

TEST_F(VeskUserPrefsTest, ForgettingTheProxyUserEmptiesProxyData) {
    {
        auto prefs = Start();
        prefs->RememberProxyUser(true, "ann");
        // The user is still passed, but false as the first argument empties what the call before
        // had stored.
        prefs->RememberProxyUser(false, "ann");
    }
    const auto prefs = Start();
    EXPECT_FALSE(prefs->RememberUser());
    EXPECT_TRUE(prefs->ProxyData().empty());
    // Forgetting leaves the value in the file as an empty binary one instead of removing its line.
    EXPECT_EQ(*Stored(UserFile()).Find("ProxyData"), PrefsValue::Binary(""));
    EXPECT_EQ(*Stored(MachineFile()).Find("RememberUser"), PrefsValue::Sz("false"));
}

// The update-check thread reads the values it shares with the GUI thread while the proxy dialog
// changes them: each read sees one whole value.
TEST_F(VeskUserPrefsTest, SharedValuesAreReadWholeWhileTheyChange) {
    // Declared before the thread, and the thread is joined before the test ends, so the checker
    // does not outlive the object it reads.
    const auto prefs = Start();
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread checker([&] {
        while (!stop) {
            // With the user "ann" the data is either empty or 16 bytes long, so any other size is
            // a half-made change. The address is not changed here and must not read as empty.
            const std::size_t size = prefs->ProxyData().size();
            if ((size != 0 && size != 16) || prefs->WebUpdateUrl().empty()) {
                ++torn;
            }
            // Either answer is right at any moment, so the result is not checked; the call just
            // adds a read that runs alongside the changes.
            prefs->RememberUser();
        }
    });
    // Even rounds remember the user and odd ones forget it, so the size keeps switching between 16
    // and 0 while the other thread reads.
    for (int change = 0; change < 200; ++change) {
        prefs->RememberProxyUser(change % 2 == 0, "ann");
    }
    stop = true;
    checker.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
