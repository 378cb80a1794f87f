/*
 * Tests the log files of the communication side: a stream writes only while it is open, and its
 * text is in the file as soon as Write returns. Open truncates the target and then holds on to it
 * until Close. The library owns three process-wide streams, which start closed and are closed
 * again by its shutdown. The shutdown test therefore runs in a child process, while the first
 * tests use streams of their own in a temporary folder.
 */
#include "services/KP_CommsLogStream.h"

#include "facade/KI_LibraryLifetime.h"
#include "services/CSingleton.h"
#include "services/files/KS_Librarian.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(KP_CommsLogStream, ClosedUntilOpenedThenEveryWriteIsInTheFile) {
    TempFolder folder;
    const std::string path = folder / kCommsLogFileName;
    KP_CommsLogStream log;
    EXPECT_FALSE(log.IsOpen());
    // A write to a closed stream is dropped, not kept for later: the file is still empty right
    // after Open below.
    log.Write("lost\n");
    EXPECT_FALSE(std::filesystem::exists(path));

    // Old content has to be there first, or the truncation by Open could not be seen.
    WriteWholeFile(path, "from an earlier run\n");
    ASSERT_TRUE(log.Open(path));
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(ReadWholeFile(path), "") << "opening truncates";
    log.Write("52117 TX 'A'\n");
    EXPECT_EQ(ReadWholeFile(path), "52117 TX 'A'\n") << "written through at once";

    // Opening again, even elsewhere, keeps the open file.
    EXPECT_TRUE(log.Open(folder / "other.txt"));
    log.Write("52118 RX # '13'\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "other.txt"));
    EXPECT_EQ(ReadWholeFile(path), "52117 TX 'A'\n52118 RX # '13'\n");

    log.Close();
    log.Write("after closing\n");
    EXPECT_EQ(ReadWholeFile(path), "52117 TX 'A'\n52118 RX # '13'\n");
}

TEST(KP_CommsLogStream, FolderThatCannotHoldTheFileLeavesItClosed) {
    TempFolder folder;
    // With a plain file in the place of the folder, nothing can be created below it. Unlike
    // missing permissions, this stops a privileged user too.
    WriteWholeFile(folder / "Logs", "a file, not a folder");
    KP_CommsLogStream log;
    EXPECT_FALSE(log.Open(folder / "Logs/commsLog.txt"));
    EXPECT_FALSE(log.IsOpen());
    // There is nothing to compare here; the write only has to return without a file behind it.
    log.Write("nothing\n");
}

TEST(KP_CommsLogStream, TheLibraryHasThreeSeparateStreams) {
    KP_CommsLogStream* streams[] = {&KP_CommsLogStream::CommsLog(), &KP_CommsLogStream::PortLog(),
                                    &KP_CommsLogStream::CacheLog()};
    EXPECT_NE(streams[0], streams[1]);
    EXPECT_NE(streams[1], streams[2]);
    EXPECT_NE(streams[0], streams[2]);
    for (KP_CommsLogStream* stream : streams) {
        EXPECT_FALSE(stream->IsOpen()) << "closed until the comms manager opens them";
    }
    // Asking again must give the same object, since the writers and the code that opens the stream
    // each fetch it for themselves.
    EXPECT_EQ(&KP_CommsLogStream::CommsLog(), streams[0]);
}

// Run in a child process, since afterwards no singleton of the core library is available.
TEST(KP_CommsLogStreamDeathTest, ShutdownClosesTheStreamsAndEndsTheLibrarian) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder folder;
    const std::string path = folder / kCacheLogFileName;
    // The reference to the cache stream is used again after Shutdown: the stream is closed but
    // still there, so the second Write is dropped and the file ends with "before". The librarian
    // singleton, in contrast, is gone and its Instance returns null.
    EXPECT_EXIT(
        {
            const bool librarianBefore = CSingleton<KS_Librarian>::Instance() != nullptr;
            KP_CommsLogStream& cache = KP_CommsLogStream::CacheLog();
            const bool opened = cache.Open(path);
            cache.Write("before\n");
            KI_LibraryLifetime::Shutdown();
            cache.Write("after\n");
            const bool closed = !cache.IsOpen() && ReadWholeFile(path) == "before\n";
            const bool librarianGone = CSingleton<KS_Librarian>::Instance() == nullptr;
            std::exit(librarianBefore && opened && closed && librarianGone ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
