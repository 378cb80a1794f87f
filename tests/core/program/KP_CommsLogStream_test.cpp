/*
 * Checks the life of a log stream: writes are dropped while it is closed, opening empties the
 * file, and each write can be read from the file at once. The tests compare the file's content
 * after each step, and the last one looks at the three shared streams, which must be distinct
 * objects and still closed.
 */
#include "program/KP_CommsLogStream.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(KP_CommsLogStream, ClosedUntilOpenedThenEveryWriteIsInTheFile) {
    TempFolder folder;
    const std::string path = folder / kCommsLogFileName;
    KP_CommsLogStream log;
    EXPECT_FALSE(log.IsOpen());
    // A write to a closed stream is dropped without creating the file.
    log.Write("lost\n");
    EXPECT_FALSE(std::filesystem::exists(path));

    WriteWholeFile(path, "from an earlier run\n");
    ASSERT_TRUE(log.Open(path));
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(ReadWholeFile(path), "") << "opening truncates";
    log.Write("52117 TX 'A'\n");
    // Read while the stream is still open, so text held back in a buffer would be missing here.
    EXPECT_EQ(ReadWholeFile(path), "52117 TX 'A'\n") << "written through at once";

    // Opening again, even elsewhere, keeps the open file.
    EXPECT_TRUE(log.Open(folder / "other.txt"));
    log.Write("52118 RX # '13'\n");
    // The second Open returned true but ignored its path: no new file appears, and the first is
    // not truncated again.
    EXPECT_FALSE(std::filesystem::exists(folder / "other.txt"));
    EXPECT_EQ(ReadWholeFile(path), "52117 TX 'A'\n52118 RX # '13'\n");

    log.Close();
    log.Write("after closing\n");
    EXPECT_EQ(ReadWholeFile(path), "52117 TX 'A'\n52118 RX # '13'\n");
}

TEST(KP_CommsLogStream, FolderThatCannotHoldTheFileLeavesItClosed) {
    TempFolder folder;
    // A regular file takes the folder's name, so no file can be created beneath it.
    WriteWholeFile(folder / "Logs", "a file, not a folder");
    KP_CommsLogStream log;
    EXPECT_FALSE(log.Open(folder / "Logs/commsLog.txt"));
    EXPECT_FALSE(log.IsOpen());
    log.Write("nothing\n");
}

TEST(KP_CommsLogStream, TheLibraryHasThreeSeparateStreams) {
    KP_CommsLogStream* streams[] = {&KP_CommsLogStream::CommsLog(), &KP_CommsLogStream::PortLog(),
                                    &KP_CommsLogStream::CacheLog()};
    EXPECT_NE(streams[0], streams[1]);
    EXPECT_NE(streams[1], streams[2]);
    EXPECT_NE(streams[0], streams[2]);
    for (KP_CommsLogStream* stream : streams) {
        // Holds only while no other test in the same process leaves a shared stream open.
        EXPECT_FALSE(stream->IsOpen()) << "closed until the comms manager opens them";
    }
    EXPECT_EQ(&KP_CommsLogStream::CommsLog(), streams[0]);
}

} // namespace
