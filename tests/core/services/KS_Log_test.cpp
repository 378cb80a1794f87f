/*
 * Tests the enciphered XML log. Each message names its source file, and KS_Log keeps a stack of
 * these files to decide which elements to open, close and indent. A filter drops messages by their
 * type bits. The text first goes to a temporary file and reaches its target, enciphered, only when
 * the log is closed, so the tests close a log before they decipher and compare it. Messages
 * without an open log are lost, but they still move the stack. The last tests cover two threads,
 * the three process-wide logs and a process that simply ends.
 */
#include "services/KS_Log.h"

#include "services/files/KS_FileCipher.h"
#include "support/CipherTool.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. It is passed on so that the cipher tool runs with
// the environment of the test.
extern char** environ;

namespace {

// Starts each new log. A log that is appended to keeps the one it has and gets no second.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// The cipher fills the last block with up to 15 blanks.
std::string WithoutPadding(std::string text) {
    // The cipher works on blocks of 16 bytes, so 20 characters get 12 blanks and 32 get none.
    // Blanks that belong to the text's own end are taken off as well, so the expected texts here
    // end with a line feed.
    std::size_t blanks = 0;
    while (blanks < 15 && blanks < text.size() && text[text.size() - 1 - blanks] == ' ') {
        ++blanks;
    }
    text.erase(text.size() - blanks);
    return text;
}

// Uses the library's own cipher. A failure is noted but does not stop the test, which goes on to
// compare whatever text came out.
std::string Decipher(const std::string& path) {
    std::string plain;
    EXPECT_TRUE(KS_FileCipher::DecipherFile(path, plain)) << path;
    return WithoutPadding(plain);
}

// Deciphers with the kvt-cipher tool, as a user would read a log.
std::string DecipherWithTool(const std::string& path, const std::string& plainPath) {
    EXPECT_EQ(RunCipherTool({"decipher", path, plainPath}, environ), 0)
        << "kvt-cipher failed on " << path;
    return WithoutPadding(ReadWholeFile(plainPath));
}

// The arguments of one call to KS_Log::Msg; the text goes in as data for "%s", not as the format.
struct Message {
    const char* source;
    std::uint32_t type;
    const char* text;
};

// Messages for a fresh log, in order, and the complete deciphered file they must produce.
struct NestingCase {
    const char* name;
    std::vector<Message> messages;
    std::string expected;
};

class KS_LogTest : public testing::Test {
protected:
    // A failed assertion in here leaves only this helper; the test itself goes on after the call.
    void Open(const std::string& name = "Log.xml") {
        ASSERT_TRUE(log.SetLogDirectory(folder.Path().string()));
        ASSERT_TRUE(log.SetLogFile(name, false));
    }
    std::string CloseAndRead(const std::string& name = "Log.xml") {
        // Closing has to come first, since the target does not exist or still has its old content
        // until then.
        log.CloseLogFile();
        return Decipher(folder / name);
    }

    // Members are destroyed in reverse order, so the log goes before the folder that it writes to.
    TempFolder folder;
    KS_Log log;
};

TEST_F(KS_LogTest, ElementsNestInTheOrderTheSourceFilesSpeak) {
    // Only the part after the last slash or backslash counts as the file name. A name already on
    // the stack closes everything above it; a new one is pushed, four blanks deeper. Type 0x10
    // does not pass the default filter, but its file is pushed all the same. In the third case
    // A.cpp is hidden on level one, so B.cpp is indented, and A.cpp later speaks with neither a
    // start nor an end line.
    const std::vector<NestingCase> cases = {
        {"A, B, A: B is nested and closed when A speaks again",
         {{"Lib/KVT_Core/model/A.cpp", 0x20, "A one\n"},
          {"Lib\\KVT_Core\\comms\\B.cpp", 0x80, "B one\n"},
          {"other/folder/A.cpp", 0x40, "A two\n"}},
         kDeclaration + "<A.cpp>\nA one\n    <B.cpp>\n    B one\n    </B.cpp>\nA two\n</A.cpp>\n"},
        {"a filtered message pushes its file without a line",
         {{"A.cpp", 0x20, "A one\n"}, {"B.cpp", 0x10, "hidden\n"}, {"A.cpp", 0x20, "A two\n"}},
         kDeclaration + "<A.cpp>\nA one\nA two\n</A.cpp>\n"},
        {"a file first filtered out speaks after a nested file without a start line",
         {{"A.cpp", 0x10, "hidden\n"}, {"B.cpp", 0x20, "B one\n"}, {"A.cpp", 0x20, "A two\n"}},
         kDeclaration + "    <B.cpp>\n    B one\n    </B.cpp>\nA two\n"},
        {"three deep, then the outermost closes both inner elements",
         {{"A.cpp", 0x20, "a\n"},
          {"B.cpp", 0x20, "b\n"},
          {"C.cpp", 0x20, "c\n"},
          {"A.cpp", 0x20, "a again\n"}},
         kDeclaration + "<A.cpp>\na\n    <B.cpp>\n    b\n        <C.cpp>\n        c\n" +
             "        </C.cpp>\n    </B.cpp>\na again\n</A.cpp>\n"},
        {"one file by several paths, then a file whose name ends like it",
         {{"Lib/A.cpp", 0x20, "a\n"},
          {"A.cpp", 0x20, "b\n"},
          {"Lib\\A.cpp", 0x20, "c\n"},
          {"Lib/XA.cpp", 0x20, "d\n"}},
         kDeclaration + "<A.cpp>\na\nb\nc\n    <XA.cpp>\n    d\n    </XA.cpp>\n</A.cpp>\n"},
        {"a text without a line feed runs on into the next line",
         {{"A.cpp", 0x40, "ReadData: label "}, {"A.cpp", 0x20, "rest\n"}},
         kDeclaration + "<A.cpp>\nReadData: label rest\n</A.cpp>\n"},
    };
    for (const NestingCase& nesting : cases) {
        SCOPED_TRACE(nesting.name);
        // Each case gets a log of its own because the stack belongs to the object, and a source
        // left on it would shift the indentation of the next case.
        KS_Log caseLog;
        ASSERT_TRUE(caseLog.SetLogDirectory(folder.Path().string()));
        ASSERT_TRUE(caseLog.SetLogFile("Nesting.xml", false));
        for (const Message& message : nesting.messages) {
            caseLog.Msg(message.source, message.type, "%s", message.text);
        }
        caseLog.CloseLogFile();
        EXPECT_EQ(DecipherWithTool(folder / "Nesting.xml", folder / "Nesting.plain"),
                  nesting.expected);
    }
}

// A caller may name its file from a buffer of its own: the path is read at every message.
TEST_F(KS_LogTest, ABufferThatNamesAnotherFileOpensItsElement) {
    Open();
    char path[] = "one/A.cpp";
    log.Msg(path, 0x20, "%s", "a\n");
    // The new name is as long as the old one, so it fits the array. The address stays the same, so
    // a log that recognised sources by pointer would take this for A.cpp.
    std::strcpy(path, "two/B.cpp");
    log.Msg(path, 0x20, "%s", "b\n");
    EXPECT_EQ(CloseAndRead(),
              kDeclaration + "<A.cpp>\na\n    <B.cpp>\n    b\n    </B.cpp>\n</A.cpp>\n");
}

TEST_F(KS_LogTest, TypeTagsPrefixEveryLineWhenSwitchedOn) {
    Open();
    // The letters stand in a fixed order, whatever the bits: 0x81 gives ET. Neither bit of 0x0102
    // has a letter, so its brackets stay empty; the message passes the filter by its 0x0100 bit.
    // Start and end lines get three blanks in place of a tag.
    log.EnableMsgTypeOutput(true);
    log.Msg("A.cpp", 0x81, "failure\n");
    log.Msg("A.cpp", 0x0102, "no letter\n");
    log.Msg("A.cpp", 0xFF, "all\n");
    EXPECT_EQ(CloseAndRead(),
              kDeclaration + "   <A.cpp>\n[ET]failure\n[]no letter\n[EWIVBTU]all\n   </A.cpp>\n");
}

TEST_F(KS_LogTest, FilterDecidesWhichMessagesAreWritten) {
    std::uint32_t filter = 0;
    log.GetMsgFilter(filter);
    // 0x7FE0 has bits 5 to 14 set. That is why these tests use 0x20 for a message to be seen and
    // 0x10 for one to be hidden.
    EXPECT_EQ(filter, 0x7FE0u);
    Open();
    log.Msg("A.cpp", KS_LogType::V | KS_LogType::B | KS_LogType::U | KS_LogType::T, "hidden\n");
    // The new filter replaces the old one and does not add to it, so errors, which passed before,
    // are now dropped.
    log.SetMsgFilter(KS_LogType::T);
    log.Msg("A.cpp", KS_LogType::E, "hidden too\n");
    // The hidden messages have already put A.cpp on the stack, but its start line is still to
    // come. As no other file has spoken in between, it is written now, with the first message that
    // passes.
    log.Msg("A.cpp", KS_LogType::T, "trace\n");
    EXPECT_EQ(CloseAndRead(), kDeclaration + "<A.cpp>\ntrace\n</A.cpp>\n");
}

TEST_F(KS_LogTest, HexDumpWritesBigEndianWordsAndStopsAfter404) {
    std::vector<std::uint8_t> bytes(810);
    // The values wrap after 255, so byte 256 is 0 again. The expected words below are built from
    // the same array and follow this.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    Open();
    log.HexDump("A.cpp", 0x40, bytes.data(), 4);
    // Starts at an odd offset and has an odd length: the bytes 01 02 03 become 0102 0300, with the
    // missing low byte written as zero.
    log.HexDump("A.cpp", 0x40, bytes.data() + 1, 3);
    // A length of zero or less writes no words but still ends the line. These two calls are the
    // two empty lines in the expected text, and the filtered dump after them adds nothing.
    log.HexDump("A.cpp", 0x40, bytes.data(), 0);
    log.HexDump("A.cpp", 0x40, bytes.data(), -5);
    log.HexDump("A.cpp", 0x10, bytes.data(), 4);
    // 808 bytes are exactly 404 words, the limit. The dots follow even though nothing is left out,
    // so the dump of 810 bytes gives the same line.
    log.HexDump("B.cpp", 0x40, bytes.data(), 808);
    log.HexDump("B.cpp", 0x40, bytes.data(), 810);
    const std::string text = CloseAndRead();

    std::string words;
    for (std::size_t i = 0; i < 808; i += 2) {
        // Room for four digits, a blank and the terminating null.
        char word[8];
        std::snprintf(word, sizeof word, "%.4X ", (bytes[i] << 8) | bytes[i + 1]);
        words += word;
    }
    // 404 words of five characters each.
    EXPECT_EQ(words.size(), 2020u);
    const std::string longDump = "    " + words + " ...\n";
    EXPECT_EQ(text, kDeclaration + "<A.cpp>\n0001 0203 \n0102 0300 \n\n\n    <B.cpp>\n" + longDump +
                        longDump + "    </B.cpp>\n</A.cpp>\n");
}

TEST_F(KS_LogTest, OutsideTextIsNeverAFormatAndLongLinesAreCut) {
    Open();
    // Had this been used as a format, %s and %n would read arguments that nobody passed. As an
    // argument it must come out unchanged.
    const std::string outside = "%s%n%x%p 100%";
    log.Msg("A.cpp", 0x20, "%s\n", outside.c_str());
    const std::string longText(3000, 'x');
    log.Msg("B.cpp", 0x20, "%s", longText.c_str());
    const std::string text = CloseAndRead();
    // The limit of 2047 characters includes the four blanks of indentation, so 2043 of the 3000
    // letters remain. The text has no line feed, so the end line follows directly on the same
    // line.
    const std::string cut = "    " + std::string(2047 - 4, 'x');
    EXPECT_EQ(text, kDeclaration + "<A.cpp>\n" + outside + "\n    <B.cpp>\n" + cut +
                        "    </B.cpp>\n</A.cpp>\n");
}

TEST_F(KS_LogTest, TargetIsReplacedOnlyWhenTheLogCloses) {
    WriteWholeFile(folder / "Log.xml", "previous run");
    Open();
    log.Msg("A.cpp", 0x20, "line\n");
    // While the log is open, its target keeps the earlier content, so a run that ends abruptly
    // does not destroy the previous log.
    EXPECT_EQ(ReadWholeFile(folder / "Log.xml"), "previous run");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Log.xml"})
        << "an open log leaves nothing beside its target that an abrupt end would strand";
    std::string name;
    log.GetLogFile(name);
    EXPECT_EQ(name, "Log.xml");
    EXPECT_EQ(CloseAndRead(), kDeclaration + "<A.cpp>\nline\n</A.cpp>\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Log.xml"});
    struct stat status {};
    ASSERT_EQ(stat((folder / "Log.xml").c_str(), &status), 0);
    // The mask 0077 picks the rights of group and others, all of which must be off.
    EXPECT_EQ(status.st_mode & 0077, 0u) << "nobody else may read the log";
}

TEST_F(KS_LogTest, SecondSetLogFileEnciphersTheFirstLog) {
    Open("First.xml");
    log.Msg("A.cpp", 0x20, "first\n");
    // Setting another file closes the current log first, with its open elements. The new log
    // starts with an empty stack, so A.cpp gets a start line again.
    ASSERT_TRUE(log.SetLogFile("Second.xml", false));
    log.Msg("A.cpp", 0x20, "second\n");
    EXPECT_EQ(Decipher(folder / "First.xml"), kDeclaration + "<A.cpp>\nfirst\n</A.cpp>\n");
    EXPECT_EQ(CloseAndRead("Second.xml"), kDeclaration + "<A.cpp>\nsecond\n</A.cpp>\n");
}

TEST_F(KS_LogTest, AppendingCarriesTheEarlierLogIntoOneEncipheredFile) {
    Open();
    log.Msg("A.cpp", 0x20, "first run\n");
    log.CloseLogFile();
    // The earlier log is deciphered, carried over and enciphered again with the new text as one
    // file. The blanks that filled its last block must go, or they would stand between the two
    // elements.
    ASSERT_TRUE(log.SetLogFile("Log.xml", true));
    log.Msg("A.cpp", 0x20, "second run\n");
    EXPECT_EQ(CloseAndRead(),
              kDeclaration + "<A.cpp>\nfirst run\n</A.cpp>\n" + "<A.cpp>\nsecond run\n</A.cpp>\n");

    ASSERT_TRUE(log.SetLogFile("New.xml", true)) << "appending to no file starts a new log";
    log.Msg("A.cpp", 0x20, "new\n");
    EXPECT_EQ(CloseAndRead("New.xml"), kDeclaration + "<A.cpp>\nnew\n</A.cpp>\n");
}

TEST_F(KS_LogTest, AppendingToAFileThatDoesNotDecipherIsRefused) {
    WriteWholeFile(folder / "Log.xml", "a plain file that is not a log");
    ASSERT_TRUE(log.SetLogDirectory(folder.Path().string()));
    // The refusal protects the file: no log is open afterwards, so the message is lost and
    // CloseLogFile has nothing to put in the file's place.
    EXPECT_FALSE(log.SetLogFile("Log.xml", true));
    log.Msg("A.cpp", 0x20, "goes nowhere\n");
    log.CloseLogFile();
    EXPECT_EQ(ReadWholeFile(folder / "Log.xml"), "a plain file that is not a log");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Log.xml"});
}

TEST_F(KS_LogTest, SetLogFileFailsCleanlyWithoutAPlaceForTheTemporaryFile) {
    ASSERT_TRUE(log.SetLogDirectory(folder / "missing"));
    EXPECT_FALSE(log.SetLogFile("Log.xml", false));
    // Filled beforehand so that GetLogFile is seen to empty the name and not merely to leave it
    // alone.
    std::string name = "stale";
    log.GetLogFile(name);
    EXPECT_EQ(name, "");
    ASSERT_TRUE(log.SetLogDirectory(folder.Path().string()));
    // The folder exists this time, so the empty name alone is the reason for the refusal.
    EXPECT_FALSE(log.SetLogFile("", false));
    log.Msg("A.cpp", 0x20, "goes nowhere\n");
    log.CloseLogFile();
    EXPECT_TRUE(folder.Names().empty());
}

// The temporary file's name does not grow with the log's, so a name no file can have is only
// found out when the log closes, which then drops it.
TEST_F(KS_LogTest, LogWhoseNameNoFileCanHaveIsDropped) {
    ASSERT_TRUE(log.SetLogDirectory(folder.Path().string()));
    // The usual Linux file systems allow 255 bytes for a name.
    EXPECT_TRUE(log.SetLogFile(std::string(300, 'n'), false));
    EXPECT_TRUE(folder.Names().empty()) << "the scratch file has no name in the folder";
    log.Msg("A.cpp", 0x20, "goes nowhere\n");
    log.CloseLogFile();
    EXPECT_TRUE(folder.Names().empty());
}

TEST_F(KS_LogTest, LogThatCannotReplaceItsTargetIsDiscarded) {
    // A file cannot be renamed over a folder, so the replacement on closing is bound to fail.
    // Opening succeeds, as the target is not touched before that.
    std::filesystem::create_directory(folder / "Log.xml");
    Open();
    log.Msg("A.cpp", 0x20, "line\n");
    log.CloseLogFile();
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Log.xml"));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Log.xml"});
}

TEST_F(KS_LogTest, EmptyFolderPutsTheLogInTheCurrentFolder) {
    const std::filesystem::path previous = std::filesystem::current_path();
    // No log folder is set in this test, so the name alone is the path. The log is therefore
    // closed while this folder is still the current one.
    std::filesystem::current_path(folder.Path());
    ASSERT_TRUE(log.SetLogFile("Here.xml", false));
    log.Msg("A.cpp", 0x20, "here\n");
    log.CloseLogFile();
    // The current folder belongs to the whole process, and this one goes away with the test, so
    // the old one is set again at once.
    std::filesystem::current_path(previous);
    EXPECT_EQ(Decipher(folder / "Here.xml"), kDeclaration + "<A.cpp>\nhere\n</A.cpp>\n");
}

TEST_F(KS_LogTest, SourceStackOutlivesTheFirstSetLogFile) {
    // A message before any log file marks its element opened though its start line went
    // nowhere; the end line then lands in the log.
    log.Msg("A.cpp", 0x20, "before\n");
    Open();
    // A.cpp is still on the stack from before the log was opened, so B.cpp counts as nested and is
    // indented by four blanks.
    log.Msg("B.cpp", 0x20, "inside\n");
    EXPECT_EQ(CloseAndRead(), kDeclaration + "    <B.cpp>\n    inside\n    </B.cpp>\n</A.cpp>\n");
}

TEST_F(KS_LogTest, TwoThreadsNeverMixTheirLines) {
    Open();
    constexpr int kMessages = 2000;
    // The number in each message lets the check below find lost, doubled or swapped messages of a
    // thread, not only torn lines.
    auto speak = [this](const char* source, const char* who) {
        for (int i = 0; i < kMessages; ++i) {
            log.Msg(source, 0x20, "%s message %04d of a line long enough to be written in parts\n",
                    who, i);
        }
    };
    std::thread gui(speak, "app/GUIManager.cpp", "gui");
    std::thread comms(speak, "Lib/KVT_Core/comms/KS_CommsThread.cpp", "comms");
    gui.join();
    comms.join();

    std::istringstream lines(CloseAndRead());
    std::string line;
    std::getline(lines, line);
    ASSERT_EQ(line + "\n", kDeclaration);
    // Replays the element structure: every line must be a whole start line, end line or
    // message of the file whose element is innermost, at that element's indentation.
    std::vector<std::string> stack;
    // The number expected next from each thread: index 0 for gui, 1 for comms.
    int seen[2] = {0, 0};
    // The outermost element has no indentation, the second level four blanks. The stack must not
    // be empty here, since size() - 1 would wrap around; the assertions before the calls see to
    // that.
    auto indent = [&stack] { return std::string(4 * (stack.size() - 1), ' '); };
    while (std::getline(lines, line)) {
        if (line.find_first_not_of(' ') != std::string::npos &&
            line[line.find_first_not_of(' ')] == '<') {
            const std::size_t at = line.find_first_not_of(' ');
            if (line[at + 1] == '/') {
                ASSERT_FALSE(stack.empty());
                // Compared before the pop, because an end line stands at the indentation of its
                // own element.
                EXPECT_EQ(line, indent() + "</" + stack.back() + ">");
                stack.pop_back();
            } else {
                // Takes the name without its brackets: for "    <A.cpp>" at is 4 and the size 11,
                // which leaves 5 characters. It is pushed first so that indent() already counts
                // the new element.
                stack.push_back(line.substr(at + 1, line.size() - at - 2));
                EXPECT_EQ(line, indent() + "<" + stack.back() + ">");
            }
            continue;
        }
        ASSERT_FALSE(stack.empty()) << line;
        // The innermost element alone tells who must have spoken, so a line that landed in the
        // other thread's element fails the comparison.
        const bool fromGui = stack.back() == "GUIManager.cpp";
        const std::string who = fromGui ? "gui" : "comms";
        char expected[128];
        std::snprintf(expected, sizeof expected,
                      "%s message %04d of a line long enough to be written in parts", who.c_str(),
                      seen[fromGui ? 0 : 1]);
        ASSERT_EQ(line, indent() + expected);
        ++seen[fromGui ? 0 : 1];
    }
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(seen[0], kMessages);
    EXPECT_EQ(seen[1], kMessages);
}

TEST(KS_LogSingletons, ThreeSeparateLogs) {
    // The three singletons are separate types that all convert to KS_Log*, so their addresses can
    // be compared.
    KS_Log* main = CSingleton<KS_Log>::Instance();
    KS_Log* verify = CSingleton<KS_VerifyLog>::Instance();
    KS_Log* gui = CSingleton<KS_GUILog>::Instance();
    ASSERT_NE(main, nullptr);
    EXPECT_NE(main, verify);
    EXPECT_NE(main, gui);
    EXPECT_NE(verify, gui);
    EXPECT_EQ(CSingleton<KS_GUILog>::Instance(), gui);
    // Changes one log to show that the others keep their own filter. The default is set again at
    // the end because the object serves the whole process.
    main->SetMsgFilter(0x01);
    std::uint32_t filter = 0;
    gui->GetMsgFilter(filter);
    EXPECT_EQ(filter, KS_Log::kDefaultFilter);
    main->SetMsgFilter(KS_Log::kDefaultFilter);
}

} // namespace

namespace {

// A process that ends without an explicit shutdown still closes and enciphers its logs when the
// core library unloads.
TEST(KS_LogDeathTest, LogsAreEncipheredWhenTheProcessEnds) {
    // Forked, not run again from the start, so the child writes into the parent's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder folder;
    // The child ends with std::exit, which runs the static destructors where the library closes
    // its logs; _exit would skip them. Local objects are not destroyed by it, so the child does
    // not remove the temporary folder that the parent still has to read.
    EXPECT_EXIT(
        {
            KS_Log* log = CSingleton<KS_Log>::Instance();
            log->SetLogDirectory(folder.Path().string());
            log->SetLogFile("Log.xml", false);
            log->Msg("Vesk.cpp", 0x20, "exit\n");
            // The cipher has run before the end, as it has in every real session.
            std::istringstream plain("a file read earlier");
            std::ostringstream enciphered;
            const bool ciphered = AESBlockEncryptFile(&plain, &enciphered);
            std::exit(ciphered ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Read by the parent after the child has ended. The end line of Vesk.cpp shows that the log
    // was properly closed and not just cut off.
    EXPECT_EQ(Decipher(folder / "Log.xml"), kDeclaration + "<Vesk.cpp>\nexit\n</Vesk.cpp>\n");
}

} // namespace
