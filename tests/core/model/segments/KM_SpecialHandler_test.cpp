/*
 * Checks the handlers that turn the bytes of a block into the bytes of a segment and back, with a
 * group of tests for each kind. The round trips pass input through Read, compare the segment, then
 * pass it through Write and compare again. A successful read sets the DataPresent flag and a
 * failed one clears it. The key-configuration and backup handlers look up other items by public
 * name, so KeyConfigModule and BackupModule build a module around them; the other groups need just
 * a handler and a segment. The layout of event logs, chunks and strings is chosen with
 * SetRecordWords ahead of reading or writing.
 */
#include "model/segments/KM_SpecialHandler.h"

#include "core/model/segments/SegmentBytes.h"
#include "model/items/KM_Module.h"
#include "model/items/KM_PublicItems.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_Table.h"
#include "support/LogCapture.h"
#include "support/ModuleItems.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace km_special_handler_test {

// The flag is separate from HasData(), which tells whether the bytes are valid: an event-log
// segment that was just initialised has the flag but no data.
bool DataPresent(const KM_Segment& segment) {
    return segment.IsFlagSet(KM_ItemFlag::DataPresent);
}

// Reads the input with the handler into the segment; the bytes consumed, or -1 on failure.
std::int64_t Read(KM_SegmentHandlerABC& handler, KM_Segment& segment, const Bytes& input) {
    // The count is returned in 64 bits, so -1 cannot be mistaken for a 32-bit count, and 0 remains
    // a successful read that took nothing.
    std::uint32_t consumed = 0;
    if (!handler.ReadData(segment, input.data(), static_cast<std::uint32_t>(input.size()),
                          consumed)) {
        return -1;
    }
    return consumed;
}

// Writes the segment into a buffer of the size; the bytes written, or nothing on failure.
bool Write(KM_SegmentHandlerABC& handler, KM_Segment& segment, std::uint32_t bufferSize,
           Bytes& out) {
    // The filler 0xEE makes bytes visible that the handler counts but does not write. Starting the
    // count at 77 makes sure that a failing handler sets it to 0 itself.
    Bytes buffer(bufferSize, 0xEE);
    std::uint32_t written = 77;
    const bool ok = handler.WriteData(segment, buffer.data(), bufferSize, written);
    EXPECT_TRUE(ok || written == 0) << "a failed write reports no bytes";
    out.assign(buffer.begin(), buffer.begin() + written);
    return ok;
}

// -------------------------------------------------------------------------------------------
// The classes

struct SpecialKind {
    // The case tables look a kind up by this text.
    const char* name;
    // Builds a new handler for each use, so nothing carries over from one case to the next.
    std::function<std::unique_ptr<KM_SegmentHandlerABC>()> make;
    ITEM_TYPE type;
};

// A row of the initialisation test whose name is not in this table runs no checks and still
// passes, so a renamed entry has to be renamed there too.
const SpecialKind kSpecialKinds[] = {
    {"key configuration", [] { return std::make_unique<KM_KeyConfigHandler>(); },
     ITEM_TYPE_KEY_CONFIG_HANDLER},
    {"event log", [] { return std::make_unique<KM_EventLogHandler>(); },
     ITEM_TYPE_EVENT_LOG_HANDLER},
    {"run time", [] { return std::make_unique<KM_TQRunTimeLogHandler>(); },
     ITEM_TYPE_EVENT_LOG_HANDLER},
    {"chunks", [] { return std::make_unique<KM_PellixMultiSegHandler>(); }, ITEM_TYPE_STD_HANDLER},
    {"string", [] { return std::make_unique<KM_StringHandler>(); }, ITEM_TYPE_STRING_HANDLER},
    {"file name", [] { return std::make_unique<KM_FilenameHandler>(); },
     ITEM_TYPE_FILENAME_HANDLER},
    {"backup", [] { return std::make_unique<KM_BackupHandler>(); }, ITEM_TYPE_BACKUP_HANDLER},
};

// The run-time handler shares its item type with the event log, and the chunk handler reports the
// standard type, so the type alone does not tell the kinds apart. The cast has to accept them all
// and give back the same pointer.
TEST(KM_SpecialHandler, EachKindHasItsTypeAndCastsAsAHandler) {
    for (const SpecialKind& kind : kSpecialKinds) {
        std::unique_ptr<KM_SegmentHandlerABC> handler = kind.make();
        EXPECT_EQ(handler->GetItemType(), kind.type) << kind.name;
        KM_SegmentHandlerABC* cast = nullptr;
        EXPECT_TRUE(KM_SegmentHandlerABC::SafeCast(handler.get(), cast)) << kind.name;
        EXPECT_EQ(cast, handler.get()) << kind.name;
    }
}

// InitSegment sizes the segment to its maximum of 8 zero bytes for the first five kinds and leaves
// file names and backups at size 0. Whether the zeros count as data follows canDefault, as the two
// string rows show. Without bytes there is no data even when the segment can default.
TEST(KM_SpecialHandler, InitialisationAndCopiesFollowTheirFamily) {
    struct Case {
        const char* kind;
        bool canDefault;
        std::uint32_t size;
        bool hasData;
        bool canCopyOtherSize, copies;
    };
    // Source of 4 valid bytes, destination of maximum size 8.
    const Case cases[] = {
        {"key configuration", true, 8, true, false, true},
        {"event log", false, 8, false, false, true},
        {"run time", true, 8, true, false, true},
        {"chunks", true, 8, true, false, true},
        {"string", true, 8, true, true, false},
        {"string", false, 8, false, true, false},
        {"file name", true, 0, false, true, true},
        {"backup", true, 0, false, true, true},
    };
    // The rows are matched to the kinds by name because the string kind has two rows, one that can
    // default and one that cannot.
    for (const Case& c : cases) {
        for (const SpecialKind& kind : kSpecialKinds) {
            if (std::string(kind.name) != c.kind) {
                continue;
            }
            std::unique_ptr<KM_SegmentHandlerABC> handler = kind.make();
            KM_Segment segment(1, 8, c.canDefault);
            ASSERT_TRUE(handler->InitSegment(segment)) << c.kind;
            // The flag is set for all kinds, even where the segment has no bytes or no valid data.
            EXPECT_TRUE(DataPresent(segment)) << c.kind;
            EXPECT_EQ(segment.GetDataActualSize(), c.size) << c.kind;
            EXPECT_EQ(segment.HasData(), c.hasData) << c.kind;
            if (c.size != 0) {
                EXPECT_EQ(Contents(segment), Bytes(c.size, 0)) << c.kind;
            }
            KM_Segment source(2, 8, false);
            Fill(source, Counting(4));
            // The two calls are checked apart because their answers differ. Key configuration
            // denies that 4 bytes can be copied over 8 but carries out the copy, while the string
            // handler says yes and then copies nothing.
            EXPECT_EQ(handler->CanCopySegment(segment, 0, source), c.canCopyOtherSize) << c.kind;
            EXPECT_EQ(handler->CopySegment(segment, 0, source), c.copies) << c.kind;
        }
    }
}

// -------------------------------------------------------------------------------------------
// Key configuration

// A module whose key-configuration segment (8 bytes) holds a one-row table: a 16-bit word and
// three bytes; and the four items it sizes, each published under its name. The MLT table has
// rows of 4 bytes (at most 10), the linkage and NV-attributes tables rows of 2 (at most 20).
class KeyConfigModule {
public:
    static constexpr std::uint16_t kKeyConfigSegment = 10;
    static constexpr std::uint16_t kKeyConfigTable = 11;
    static constexpr std::uint16_t kHandler = 12;
    static constexpr std::uint16_t kAdjustables = 20;
    static constexpr std::uint16_t kMLT = 21; // its segment is 22
    // The steps of two leave IDs 24 and 26 for the segments of these tables.
    static constexpr std::uint16_t kLinkage = 23;
    static constexpr std::uint16_t kNVAttributes = 25;

    // Every public name except the one left out.
    explicit KeyConfigModule(const std::string& leftOut = "") {
        keyConfigSegment = AddSegment(kKeyConfigSegment, 8);
        // The word column {1, 0, 16} covers bytes 0 and 1, with its lowest bit in byte 1. Bytes 2,
        // 3 and 4 are a column each. Bytes 5 to 7 belong to no column, so they have to travel
        // through a read and a write unchanged.
        keyConfig = AddTable(kKeyConfigTable, kKeyConfigSegment, 1, 8,
                             {{1, 0, 16}, {2, 0, 8}, {3, 0, 8}, {4, 0, 8}});
        // 64 bytes are 32 words, so a word count of 0x20 in the row is the highest that can be
        // read and 33 fails.
        adjustables = AddSegment(kAdjustables, 64);
        mlt = AddTableWithSegment(kMLT, 10, 4);
        linkage = AddTableWithSegment(kLinkage, 20, 2);
        nvAttributes = AddTableWithSegment(kNVAttributes, 20, 2);
        auto made = std::make_unique<KM_KeyConfigHandler>();
        made->InitItem(&module, kHandler);
        // The pointer is taken before the move, because the module owns the handler from then on.
        handler = made.get();
        EXPECT_TRUE(module.AddItem(std::move(made)));
        const std::pair<const char*, std::uint16_t> names[] = {
            {"PublicKeyConfigTable", kKeyConfigTable},
            {"PublicAdjustablesSegment", kAdjustables},
            {"PublicMLTTable", kMLT},
            {"PublicLinkageTable", kLinkage},
            {"PublicNVAttributesTable", kNVAttributes},
        };
        for (const auto& [name, target] : names) {
            // A name published for an item of the wrong kind counts as missing.
            const std::uint16_t published = leftOut == name ? kHandler : target;
            EXPECT_TRUE(
                module.AddItemWithNewID(std::make_unique<KM_PublicTarget>(name, published)));
        }
    }

    // The order and the units are those of the sizes in the case tables: bytes for the
    // adjustables, then rows for the three tables.
    std::vector<int> Sizes() const {
        return {static_cast<int>(adjustables->GetDataActualSize()), mlt->GetNumRows(),
                linkage->GetNumRows(), nvAttributes->GetNumRows()};
    }
    std::uint32_t MLTSegmentSize() const {
        // The cast is unchecked and relies on AddTableWithSegment, which puts a table's segment at
        // the next ID.
        return static_cast<KM_Segment*>(module.GetItem(kMLT + 1))->GetDataActualSize();
    }

    // The module owns the items. The pointers below are views into it and end with it.
    KM_Module module;
    KM_Segment* keyConfigSegment = nullptr;
    KM_Table* keyConfig = nullptr;
    KM_Segment* adjustables = nullptr;
    KM_Table* mlt = nullptr;
    KM_Table* linkage = nullptr;
    KM_Table* nvAttributes = nullptr;
    KM_KeyConfigHandler* handler = nullptr;

private:
    KM_Segment* AddSegment(std::uint16_t id, std::uint32_t maxSize) {
        // A failed add is reported but does not stop the constructor, so a null pointer would go
        // on into the test.
        KM_Segment* added = module_items::AddSegment(module, id, maxSize);
        EXPECT_NE(added, nullptr);
        return added;
    }
    KM_Table* AddTable(std::uint16_t id, std::uint16_t segmentId, std::uint32_t maxRows,
                       std::uint32_t rowBytes, const std::vector<KM_BitLocation>& columns) {
        KM_Table* added = module_items::AddTable(module, id, segmentId, maxRows, rowBytes, columns);
        EXPECT_NE(added, nullptr);
        return added;
    }
    // The table's segment takes the next ID.
    KM_Table* AddTableWithSegment(std::uint16_t id, std::uint32_t maxRows, std::uint32_t rowBytes) {
        const auto segmentId = static_cast<std::uint16_t>(id + 1);
        // The maximum is exactly the full table, so the segment's size can be checked as rows
        // times row bytes.
        AddSegment(segmentId, maxRows * rowBytes);
        // One 16-bit column in bytes 0 and 1 fits the rows of 2 bytes as well as those of 4. The
        // tests compare row counts and not cells.
        return AddTable(id, segmentId, maxRows, rowBytes, {{1, 0, 16}});
    }
};

// Row bytes 0x00 0x05 3 7 4 mean 5 words of adjustables, so 10 bytes, then 3 MLT rows, 7 linkage
// rows and twice 4, so 8, NV-attributes rows. The write goes the other way: 10 / 2 = 5 and 8 / 2 =
// 4 give the same row.
TEST(KM_KeyConfigHandler, ReadResizesTheItemsFromRowZeroAndWriteRefreshesItFromTheirSizes) {
    struct Case {
        Bytes row;
        std::vector<int> sizes; // adjustables bytes; MLT, linkage and NV-attributes rows
    };
    const Case cases[] = {
        {{0x00, 0x05, 3, 7, 4, 0, 0, 0}, {10, 3, 7, 8}},
        {{0x00, 0x20, 10, 20, 10, 0xAA, 0xBB, 0xCC}, {64, 10, 20, 20}},
        {{0x00, 0x00, 0, 0, 0, 1, 2, 3}, {0, 0, 0, 0}},
    };
    // One module serves all the cases, so the sizes both grow and shrink between reads, down to 0
    // in the last one.
    KeyConfigModule m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizes[0]);
        // The input is nine bytes long and the segment holds eight, so the read has to report 8.
        const Bytes input = [&] {
            Bytes bytes = c.row;
            bytes.push_back(0x99); // the rest of the block is not taken
            return bytes;
        }();
        ASSERT_EQ(Read(*m.handler, *m.keyConfigSegment, input), 8);
        EXPECT_TRUE(DataPresent(*m.keyConfigSegment));
        EXPECT_EQ(m.Sizes(), c.sizes);
        // An MLT row has 4 bytes, so 3 rows have to leave its segment at 12 bytes: the segment is
        // resized together with the row count.
        EXPECT_EQ(m.MLTSegmentSize(), 4u * static_cast<std::uint32_t>(c.sizes[1]));
        Bytes written;
        ASSERT_TRUE(Write(*m.handler, *m.keyConfigSegment, 8, written));
        // Equality covers the last three bytes too, such as 0xAA, 0xBB and 0xCC, which no column
        // describes.
        EXPECT_EQ(written, c.row) << "writing back what was read gives the same bytes";
    }
}

TEST(KM_KeyConfigHandler, WriteStoresTheCurrentSizesBeforeTheBytes) {
    KeyConfigModule m;
    // Gives the segment its eight zero bytes, so there is a row for the write to store the counts
    // in.
    ASSERT_TRUE(m.handler->InitSegment(*m.keyConfigSegment));
    // The counts are chosen to show the rounding: 13 / 2 gives 6 words and, for the NV attributes,
    // 7 / 2 gives 3. The linkage count 0x11 is stored unscaled.
    ASSERT_TRUE(m.adjustables->SetDataActualSize(13)); // 6 words, rounded down
    ASSERT_TRUE(m.mlt->SetNumRows(9));
    ASSERT_TRUE(m.linkage->SetNumRows(0x11));
    ASSERT_TRUE(m.nvAttributes->SetNumRows(7)); // half, rounded down
    Bytes written;
    // The buffer has two bytes to spare, and the write still reports the eight of the segment.
    ASSERT_TRUE(Write(*m.handler, *m.keyConfigSegment, 10, written));
    EXPECT_EQ(written, (Bytes{0x00, 0x06, 9, 0x11, 3, 0, 0, 0}));
    EXPECT_EQ(Contents(*m.keyConfigSegment), written) << "the segment itself holds the counts";
    EXPECT_FALSE(Write(*m.handler, *m.keyConfigSegment, 7, written)) << "a buffer too small";
}

TEST(KM_KeyConfigHandler, ReadFailuresLogTheirStepAndLeaveTheFlagClear) {
    struct Case {
        const char* label;
        Bytes input;
        std::string leftOut;
        // The expected lines in order: the step that failed, where it has a text of its own, then
        // the common closing line.
        std::vector<std::string> lines;
    };
    const std::string failed = "KM_KeyConfigHandler::ReadData failed";
    const Bytes good = {0, 1, 1, 1, 1, 0, 0, 0};
    // The rows follow the order of the read's steps. Limits are exceeded by the smallest step: 33
    // words are 66 bytes for 64, 11 MLT rows for 10, and 11 doubled is 22 NV-attributes rows for
    // 20. In those rows the counts ahead of the bad one are valid, so the failure belongs to the
    // step named.
    const Case cases[] = {
        {"too few bytes",
         {0, 1, 1, 1},
         "",
         {"KM_KeyConfigHandler::ReadData: failed to set ReadData", failed}},
        {"no key-configuration table", good, "PublicKeyConfigTable", {failed}},
        {"adjustables above their maximum",
         {0, 33, 1, 1, 1, 0, 0, 0},
         "",
         {"KM_KeyConfigHandler::ReadData: failed to set Adjustables segment size", failed}},
        {"no adjustables segment",
         good,
         "PublicAdjustablesSegment",
         {"KM_KeyConfigHandler::ReadData: failed to set Adjustables segment size", failed}},
        {"MLT rows above the most",
         {0, 1, 11, 1, 1, 0, 0, 0},
         "",
         {"SizeSegmentToTable: requested Rows > MaxRows",
          "KM_KeyConfigHandler::ReadData: failed to resize MLT Table", failed}},
        {"no MLT table",
         good,
         "PublicMLTTable",
         {"KM_KeyConfigHandler::ReadData: failed to resize MLT Table", failed}},
        {"no linkage table",
         good,
         "PublicLinkageTable",
         {"KM_KeyConfigHandler::ReadData: failed to resize Linkage Table", failed}},
        {"twice the NV attributes above the most",
         {0, 1, 1, 1, 11, 0, 0, 0},
         "",
         {"SizeSegmentToTable: requested Rows > MaxRows",
          "KM_KeyConfigHandler::ReadData: failed to resize NV Attributes Table", failed}},
        {"no NV-attributes table",
         good,
         "PublicNVAttributesTable",
         {"KM_KeyConfigHandler::ReadData: failed to resize NV Attributes Table", failed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KeyConfigModule m(c.leftOut);
        // Set beforehand, so a clear flag afterwards is the work of the failed read.
        m.keyConfigSegment->ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::DataPresent);
        LogCapture log;
        EXPECT_EQ(Read(*m.handler, *m.keyConfigSegment, c.input), -1);
        EXPECT_FALSE(DataPresent(*m.keyConfigSegment));
        EXPECT_EQ(log.CloseToLines(), c.lines);
    }
}

TEST(KM_KeyConfigHandler, WriteFailuresLogTheirStepIncludingTheTextWithoutALineFeed) {
    struct Case {
        std::string leftOut;
        std::vector<std::string> lines;
    };
    const std::string failed = "KM_KeyConfigHandler::WriteData failed";
    // Without the key-configuration table just the closing line is logged; for the other four
    // items a line that names the item comes first. The texts are compared letter by letter.
    const Case cases[] = {
        {"PublicKeyConfigTable", {failed}},
        {"PublicAdjustablesSegment",
         {"KM_KeyConfigHandler::WriteData: unable to get PublicAdjustablesSegment", failed}},
        {"PublicMLTTable", {"KM_KeyConfigHandler::WriteData: unable to get PublicMLT", failed}},
        // Its text ends without a line feed, so the failure message, indented as every
        // message is, goes on in the same line.
        {"PublicLinkageTable",
         {"KM_KeyConfigHandler::WriteData: unable to get PublicLinkageTablen    " + failed}},
        {"PublicNVAttributesTable",
         {"KM_KeyConfigHandler::WriteData: unable to get PublicNVAttributesTable", failed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leftOut);
        KeyConfigModule m(c.leftOut);
        // With its eight bytes in place the segment itself gives no cause to fail, which leaves
        // the name lookup as the cause.
        ASSERT_TRUE(m.handler->InitSegment(*m.keyConfigSegment));
        LogCapture log;
        Bytes written;
        EXPECT_FALSE(Write(*m.handler, *m.keyConfigSegment, 8, written));
        EXPECT_EQ(log.CloseToLines(), c.lines);
    }
}

TEST(KM_KeyConfigHandler, ACellOutsideTheSegmentFailsTheWriteAtItsColumn) {
    // The segment shrunk below the row: the first cell can no longer be set.
    KeyConfigModule m;
    ASSERT_TRUE(m.handler->InitSegment(*m.keyConfigSegment));
    // The first column reaches into byte 1, so a segment of one byte cannot take it. The write
    // stops at that column and does not go on to the next one.
    ASSERT_TRUE(m.keyConfigSegment->SetDataActualSize(1));
    LogCapture log;
    Bytes written;
    EXPECT_FALSE(Write(*m.handler, *m.keyConfigSegment, 8, written));
    EXPECT_EQ(
        log.CloseToLines(),
        (std::vector<std::string>{"KM_KeyConfigHandler::WriteData: failed to set eAdjustablesCol",
                                  "KM_KeyConfigHandler::WriteData failed"}));
}

// -------------------------------------------------------------------------------------------
// Event log

struct EventLogWords {
    // The variant says where the head stands: 1 for byte 0, 2 for byte 1, anything else tried here
    // for the big-endian word in both. The options word is 1 for entries of a byte and 0 for
    // entries of half a byte. The entries word is the length of the area in bytes, and the user
    // word is the offset at which the area starts.
    std::uint16_t variant, options, entries, user;
};

KM_EventLogHandler EventLog(const EventLogWords& words) {
    KM_EventLogHandler handler;
    // The handler keeps the words as its layout, so they are set before it is handed to a test.
    handler.SetRecordWords(words.variant, words.options, words.entries, words.user);
    return handler;
}

// With n entries and h the low four bits of the head, model entry i is input entry (h - 1 - i) mod
// n; a head value of 0 leaves the order as it is. Applying the same rule twice gives the first
// order again, so the write can reuse it as long as the head is not moved. For head 0x1233 h is 3,
// and e0 e1 e2 e3 becomes e2 e1 e0 e3.
TEST(KM_EventLogHandler, ReadPutsTheNewestFirstAndWriteRestoresTheControllersOrder) {
    struct Case {
        const char* label;
        EventLogWords words;
        Bytes input;
        Bytes model;
    };
    const std::uint8_t e0 = 0xE0, e1 = 0xE1, e2 = 0xE2, e3 = 0xE3;
    // Half-byte rows count entries in halves: a length of 2 gives four entries. The bytes 0xAB
    // 0xCD are the entries A B C D, and head 2 picks entries 1, 0, 3, 2, which gives 0xBA 0xDC.
    const Case cases[] = {
        {"bytes, head 2: entry i is input (5 - i) mod 4",
         {0, 1, 4, 2},
         {0x00, 0x02, e0, e1, e2, e3},
         {0x00, 0x02, e1, e0, e3, e2}},
        {"head value 0x0010: h is 0 but the value is not, reversed",
         {0, 1, 4, 2},
         {0x00, 0x10, e0, e1, e2, e3},
         {0x00, 0x10, e3, e2, e1, e0}},
        {"head value 0: as received",
         {0, 1, 4, 2},
         {0x00, 0x00, e0, e1, e2, e3},
         {0x00, 0x00, e0, e1, e2, e3}},
        {"only the low four bits of the head count",
         {0, 1, 4, 2},
         {0x12, 0x33, e0, e1, e2, e3},
         {0x12, 0x33, e2, e1, e0, e3}},
        {"head in byte 0, three entries",
         {1, 1, 3, 2},
         {0x03, 0xFF, 10, 20, 30},
         {0x03, 0xFF, 30, 20, 10}},
        {"head in byte 1",
         {2, 1, 4, 2},
         {0xFF, 0x01, e0, e1, e2, e3},
         {0xFF, 0x01, e0, e3, e2, e1}},
        {"an unknown variant reads the word",
         {7, 1, 4, 2},
         {0x00, 0x02, e0, e1, e2, e3},
         {0x00, 0x02, e1, e0, e3, e2}},
        {"half-byte entries: high half first",
         {0, 0, 2, 2},
         {0x00, 0x02, 0xAB, 0xCD},
         {0x00, 0x02, 0xBA, 0xDC}},
        {"half-byte entries reversed, bytes around the area kept",
         {0, 0, 2, 3},
         {0x00, 0x10, 0x77, 0x12, 0x34, 0x88},
         {0x00, 0x10, 0x77, 0x43, 0x21, 0x88}},
        {"no entries", {0, 1, 0, 2}, {0x00, 0x02, e0}, {0x00, 0x02, e0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KM_EventLogHandler handler = EventLog(c.words);
        KM_Segment segment(1, static_cast<std::uint32_t>(c.input.size()), false);
        Bytes input = c.input;
        // The read takes as many bytes as the segment's maximum size and has to leave this one.
        input.push_back(0x55); // more than the segment takes
        ASSERT_EQ(Read(handler, segment, input), static_cast<std::int64_t>(c.input.size()));
        EXPECT_TRUE(DataPresent(segment));
        EXPECT_EQ(Contents(segment), c.model);
        Bytes written;
        // The write reorders into the buffer. Changing the segment instead would make a second
        // write give another order.
        ASSERT_TRUE(Write(handler, segment, 64, written));
        EXPECT_EQ(written, c.input);
        EXPECT_EQ(Contents(segment), c.model) << "the write leaves the segment as it is";
    }
}

TEST(KM_EventLogHandler, AHeadInsideTheReorderedAreaIsNotRestoredByTheWrite) {
    // The head value stands in byte 0, which is also the first entry: the read moves it, and
    // the write takes its head from the moved byte. This is how the ring is kept; the program
    // layer must not expect such a segment to travel back unchanged.
    KM_EventLogHandler handler = EventLog({1, 1, 4, 0});
    KM_Segment segment(1, 4, false);
    // The head is 2, so the entries come from inputs 1, 0, 3, 2 and byte 0 becomes 0x00. The write
    // then finds head value 0 there and changes nothing.
    const Bytes input = {0x02, 0x00, 0xB0, 0xC0};
    ASSERT_EQ(Read(handler, segment, input), 4);
    EXPECT_EQ(Contents(segment), (Bytes{0x00, 0x02, 0xC0, 0xB0}));
    Bytes written;
    ASSERT_TRUE(Write(handler, segment, 4, written));
    EXPECT_EQ(written, (Bytes{0x00, 0x02, 0xC0, 0xB0})) << "head 0 now: written as it stands";
}

TEST(KM_EventLogHandler, ReadsAndWritesOutsideTheirBoundsFail) {
    struct Case {
        const char* label;
        EventLogWords words;
        std::uint32_t maxSize;
        std::uint32_t available;
        // The first row fails just for its short input, so the filled segment can be written. In
        // the other rows the area or the head lies outside the segment, as with 2 + 5 = 7 for a
        // size of 6, and the write fails too.
        bool writes; // a segment of the maximum size with data
    };
    const Case cases[] = {
        {"fewer bytes than the segment", {0, 1, 4, 2}, 6, 5, true},
        {"area beyond the segment", {0, 1, 5, 2}, 6, 6, false},
        {"half-byte area beyond the segment", {0, 0, 5, 2}, 6, 6, false},
        {"head word beyond a one-byte segment", {0, 1, 1, 0}, 1, 1, false},
        {"head byte 1 beyond a one-byte segment", {2, 1, 1, 0}, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KM_EventLogHandler handler = EventLog(c.words);
        KM_Segment segment(1, c.maxSize, false);
        // The flag starts out set, so the check after the read shows that the failure cleared it.
        segment.ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::DataPresent);
        EXPECT_EQ(Read(handler, segment, Counting(c.available)), -1);
        EXPECT_FALSE(DataPresent(segment));
        // Filling the segment to its maximum makes sure that a failing write fails for its layout
        // and not for a lack of data.
        Fill(segment, Counting(c.maxSize));
        Bytes written;
        EXPECT_EQ(Write(handler, segment, 64, written), c.writes);
    }
    KM_EventLogHandler handler = EventLog({0, 1, 4, 2});
    KM_Segment segment(1, 6, false);
    Bytes written;
    // This segment cannot default, so initialising it gives six zero bytes that do not count as
    // data.
    ASSERT_TRUE(handler.InitSegment(segment));
    EXPECT_FALSE(Write(handler, segment, 64, written)) << "no data: the block would be short";
    Fill(segment, Counting(6));
    EXPECT_FALSE(Write(handler, segment, 5, written)) << "buffer too small";
    // Size 0 succeeds although the configured area of four entries would not fit. The string
    // handler differs here: it refuses a segment without bytes.
    KM_Segment empty(1, 0, false);
    EXPECT_TRUE(Write(handler, empty, 64, written)) << "a segment of size 0 has nothing to write";
}

// -------------------------------------------------------------------------------------------
// Run-time counter

TEST(KM_TQRunTimeLogHandler, ControllerDigitsAndTicksConvertBothWays) {
    // The four controller bytes are digits with the weights 2400000, 24000, 240 and 1. So 1, 2, 3,
    // 4 gives 2400000 + 48000 + 720 + 4 = 2448724 ticks, and the write divides by the same weights
    // to get the digits back.
    struct Case {
        Bytes controller;
        std::uint32_t ticks;
    };
    // The middle digits go up to 99 and the last to 239; one more would carry, as 240 ticks are 0,
    // 0, 1, 0. The first digit may fill its byte, and even 255 there gives 614399999, which fits
    // 32 bits.
    const Case cases[] = {
        {{0x01, 0x02, 0x03, 0x04}, 2448724},
        {{0, 0, 0, 0}, 0},
        {{0, 0, 1, 0}, 240},
        {{0, 1, 0, 0}, 24000},
        {{2, 0, 0, 0}, 4800000},
        {{99, 99, 99, 239}, 239999999},
        {{255, 99, 99, 239}, 614399999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        KM_TQRunTimeLogHandler handler;
        KM_Segment segment(1, 4, false);
        ASSERT_EQ(Read(handler, segment, c.controller), 4);
        EXPECT_TRUE(DataPresent(segment));
        // The segment holds the ticks with the highest byte first.
        const Bytes big = {
            static_cast<std::uint8_t>(c.ticks >> 24), static_cast<std::uint8_t>(c.ticks >> 16),
            static_cast<std::uint8_t>(c.ticks >> 8), static_cast<std::uint8_t>(c.ticks)};
        EXPECT_EQ(Contents(segment), big);
        Bytes written;
        ASSERT_TRUE(Write(handler, segment, 4, written));
        EXPECT_EQ(written, c.controller);
    }
}

TEST(KM_TQRunTimeLogHandler, OnlyFourBytesConvert) {
    KM_TQRunTimeLogHandler handler;
    KM_Segment segment(1, 4, false);
    segment.ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::DataPresent);
    // Extra input is an error here. The event-log read, in contrast, takes what the segment holds
    // and ignores the rest.
    EXPECT_EQ(Read(handler, segment, {1, 2, 3, 4, 5}), -1) << "five bytes";
    EXPECT_FALSE(DataPresent(segment));
    EXPECT_EQ(Read(handler, segment, {1, 2, 3}), -1) << "three bytes";
    // A block and a segment that agree on five bytes still fail, because the conversion is defined
    // for exactly four.
    KM_Segment wide(1, 5, false);
    EXPECT_EQ(Read(handler, wide, {1, 2, 3, 4, 5}), -1) << "a segment of 5 bytes";
    Fill(wide, Counting(5));
    Bytes written;
    EXPECT_FALSE(Write(handler, wide, 8, written));
    // Initialising gives the four zero bytes but no valid data, as the segment cannot default.
    ASSERT_TRUE(handler.InitSegment(segment));
    EXPECT_FALSE(Write(handler, segment, 8, written)) << "no data: the block would be short";
    Fill(segment, Counting(4));
    EXPECT_FALSE(Write(handler, segment, 3, written)) << "buffer too small";
    // The buffer is large enough, so the failure comes from the size of the segment.
    ASSERT_TRUE(segment.SetDataActualSize(2));
    EXPECT_FALSE(Write(handler, segment, 8, written)) << "a counter cut to 2 bytes";
}

// -------------------------------------------------------------------------------------------
// Chunks

TEST(KM_PellixMultiSegHandler, WriteFillsEachChunksCheckAndPadBytes) {
    // The variant is the number of data bytes in a chunk. A check byte follows them, then a pad
    // byte of 0 if the length would otherwise be odd, so variants 3 and 2 both give chunks of 4
    // bytes, and 1 and 0 give chunks of 2.
    struct Case {
        std::uint16_t variant;
        Bytes data;
        Bytes written;
    };
    // The check byte is the inverted low byte of the sum: 1 + 2 + 3 = 0x06 gives 0xF9. For 0xFF +
    // 0xFF + 0x03 = 0x201 the low byte 0x01 gives 0xFE. Whatever stood in the check and pad
    // places, such as 0x55, does not count towards the sum.
    const Case cases[] = {
        // Three data bytes and a check byte.
        {3, {1, 2, 3, 0x55, 5, 6, 7, 0x55}, {1, 2, 3, 0xF9, 5, 6, 7, 0xED}},
        // Two data bytes, a check byte and a pad byte.
        {2, {1, 2, 0x55, 0x55, 4, 5, 0x55, 0x55}, {1, 2, 0xFC, 0, 4, 5, 0xF6, 0}},
        {1, {0x10, 0, 0x20, 0}, {0x10, 0xEF, 0x20, 0xDF}},
        // The sum is taken modulo 256.
        {3, {0xFF, 0xFF, 0x03, 0}, {0xFF, 0xFF, 0x03, 0xFE}},
        // No data bytes: a check byte of 0xFF and a pad byte.
        {0, {9, 9, 9, 9}, {0xFF, 0, 0xFF, 0}},
        {4, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        KM_PellixMultiSegHandler handler;
        handler.SetRecordWords(c.variant, 0, 0, 0);
        KM_Segment segment(1, static_cast<std::uint32_t>(c.data.size()), false);
        // The empty row keeps a segment without bytes, for which the write has to succeed with
        // nothing written.
        if (!c.data.empty()) {
            Fill(segment, c.data);
        }
        Bytes written;
        ASSERT_TRUE(Write(handler, segment, static_cast<std::uint32_t>(c.data.size()), written));
        EXPECT_EQ(written, c.written);
        // The check bytes go into the written copy alone.
        EXPECT_EQ(Contents(segment), c.data) << "the segment keeps its own bytes";
        // The read keeps the received check bytes; a second write gives the same bytes.
        KM_Segment back(1, static_cast<std::uint32_t>(c.data.size()), false);
        ASSERT_EQ(Read(handler, back, written), static_cast<std::int64_t>(written.size()));
        EXPECT_EQ(Contents(back), written);
        Bytes again;
        ASSERT_TRUE(Write(handler, back, static_cast<std::uint32_t>(c.data.size()), again));
        EXPECT_EQ(again, written);
    }
}

TEST(KM_PellixMultiSegHandler, ASizeThatIsNotAWholeNumberOfChunksFailsTheWrite) {
    struct Case {
        std::uint16_t variant;
        std::uint32_t size;
    };
    // Variants 3 and 2 need a multiple of 4 bytes, variants 1 and 0 a multiple of 2. The sizes lie
    // a byte or half a chunk away from one: 7 and 9 around 8, 6 between 4 and 8.
    const Case cases[] = {{3, 7}, {3, 9}, {2, 6}, {2, 5}, {1, 3}, {0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.variant) + " over " + std::to_string(c.size));
        KM_PellixMultiSegHandler handler;
        handler.SetRecordWords(c.variant, 0, 0, 0);
        KM_Segment segment(1, c.size, false);
        Fill(segment, Counting(c.size));
        Bytes written;
        // The buffer is exactly the segment's size: a partial chunk's check byte lay beyond it.
        EXPECT_FALSE(Write(handler, segment, c.size, written));
    }
    KM_PellixMultiSegHandler handler;
    handler.SetRecordWords(3, 0, 0, 0);
    // Eight bytes are two whole chunks, so the buffer that is one byte short is what makes this
    // write fail.
    KM_Segment segment(1, 8, false);
    Fill(segment, Counting(8));
    Bytes written;
    EXPECT_FALSE(Write(handler, segment, 7, written)) << "buffer too small";
}

// -------------------------------------------------------------------------------------------
// Strings

Bytes Text(const std::string& text) {
    // The bytes come without a NUL at the end, which the cases for a text that is not ended depend
    // on.
    return Bytes(text.begin(), text.end());
}

// A text takes its characters and a NUL, rounded up to whole words: 3 characters take 4 bytes, 2
// also take 4, and none take 2. With a user word of 1 the two bytes of each word are exchanged, so
// A B C NUL travels as B A NUL C.
TEST(KM_StringHandler, TextsTravelAsWordsInEitherByteOrder) {
    struct Case {
        const char* label;
        std::uint16_t user;
        Bytes model; // the segment's bytes (maximum size 8, zero after the text)
        Bytes block; // what the block holds
    };
    const Case cases[] = {
        {"ABC exchanged", 1, {'A', 'B', 'C', 0, 0, 0, 0, 0}, {'B', 'A', 0, 'C'}},
        {"ABC as it stands", 0, {'A', 'B', 'C', 0, 0, 0, 0, 0}, {'A', 'B', 'C', 0}},
        {"AB takes the next word for its NUL", 1, {'A', 'B', 0, 0, 0, 0, 0, 0}, {'B', 'A', 0, 0}},
        {"empty text", 0, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0}},
        {"seven characters fill the segment",
         1,
         {'A', 'B', 'C', 'D', 'E', 'F', 'G', 0},
         {'B', 'A', 'D', 'C', 'F', 'E', 0, 'G'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KM_StringHandler handler;
        handler.SetRecordWords(0, 0, 0, c.user);
        KM_Segment segment(1, 8, false);
        Bytes input = c.block;
        // The read has to stop at the word with the NUL. If it went on, X and Y would appear in
        // the segment's tail, which is expected to be zero.
        input.insert(input.end(), {'X', 'Y'}); // the block goes on
        ASSERT_EQ(Read(handler, segment, input), static_cast<std::int64_t>(c.block.size()));
        EXPECT_TRUE(DataPresent(segment));
        EXPECT_TRUE(segment.HasData());
        EXPECT_EQ(Contents(segment), c.model);
        Bytes written;
        ASSERT_TRUE(Write(handler, segment, 64, written));
        EXPECT_EQ(written, c.block);
    }
}

TEST(KM_StringHandler, ATextThatHasNotFullyArrivedOrDoesNotFitFailsTheRead) {
    struct Case {
        const char* label;
        std::uint32_t maxSize;
        Bytes input;
    };
    // The NUL has to arrive with its whole word. Two characters need bytes 0 to 3, so three input
    // bytes are too few, and so is a segment of three bytes.
    const Case cases[] = {
        {"no NUL", 8, Text("ABCD")},
        {"no bytes", 8, {}},
        {"the NUL's word cut off", 8, {'A', 'B', 0}},
        {"longer than the segment", 4, {'A', 'B', 'C', 'D', 'E', 0}},
        {"NUL word beyond a segment of 3", 3, {'A', 'B', 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KM_StringHandler handler;
        handler.SetRecordWords(0, 0, 0, 1);
        // The segment can default, is filled and has its flag set, so that all three have to be
        // undone by the failed read. Initialising a string segment that can default would normally
        // leave valid data; after a failure it must not.
        KM_Segment segment(1, c.maxSize, true);
        Fill(segment, Bytes(c.maxSize, 'Q'));
        segment.ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::DataPresent);
        EXPECT_EQ(Read(handler, segment, c.input), -1);
        EXPECT_FALSE(DataPresent(segment));
        EXPECT_FALSE(segment.HasData()) << "a later write must not pass for the controller's text";
        EXPECT_EQ(Contents(segment), Bytes(c.maxSize, 0)) << "initialised";
    }
}

TEST(KM_StringHandler, ATextWithoutItsNULWordInsideTheSegmentOrTheBufferFailsTheWrite) {
    KM_StringHandler handler;
    Bytes written;
    KM_Segment full(1, 4, false);
    // The four characters fill the segment, so the search for the NUL reaches the end of the data
    // without finding one.
    Fill(full, Text("ABCD"));
    EXPECT_FALSE(Write(handler, full, 64, written)) << "no NUL";
    KM_Segment odd(1, 3, false);
    // The NUL is at offset 2, and its word would end at offset 3, which this segment does not
    // have.
    Fill(odd, {'A', 'B', 0});
    EXPECT_FALSE(Write(handler, odd, 64, written)) << "the NUL's word reaches past the segment";
    KM_Segment text(1, 8, false);
    // Three characters and the NUL make 4 bytes: a buffer of 3 is refused and not filled with a
    // shortened text, while a buffer of 4 is just enough.
    Fill(text, {'A', 'B', 'C', 0, 0, 0, 0, 0});
    EXPECT_FALSE(Write(handler, text, 3, written)) << "the buffer would cut the text";
    EXPECT_TRUE(Write(handler, text, 4, written));
    KM_Segment never(1, 0, false);
    EXPECT_FALSE(Write(handler, never, 64, written)) << "no bytes at all";
}

// -------------------------------------------------------------------------------------------
// File-name records

TEST(KM_FilenameHandler, ParsesEachRecordTypeWithItsWordsAndTexts) {
    struct Case {
        const char* label;
        Bytes record;
        char type;
        bool marker55AA;
        std::uint16_t marker;
        std::vector<std::uint16_t> words;
        std::vector<std::string> texts;
        // Byte 1 counts words of 2 bytes: 8 there means 16 bytes, so a count of 14.
        std::uint32_t count; // record length in bytes - 2
    };
    // The parser does not compare the stated length with the bytes it is given: the first row
    // states 6 bytes and passes with 4. The texts have their bytes exchanged within a word, which
    // is why E followed by 0 in the last row is an empty text: its NUL comes first.
    const Case cases[] = {
        {"Z with A5A5 needs 4 bytes",
         {0x5A, 3, 0xA5, 0xA5},
         'Z',
         false,
         0xA5A5,
         {0, 0, 0},
         {"", ""},
         4},
        {"z is Z with bit 5: three words",
         {0x7A, 6, 0xA5, 0xA5, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66},
         'Z',
         false,
         0xA5A5,
         {0x1122, 0x3344, 0x5566},
         {"", ""},
         10},
        {"Z with bit 7: two words",
         {0xDA, 4, 0x55, 0xAA, 0x11, 0x22, 0x33, 0x44},
         'Z',
         true,
         0x55AA,
         {0x1122, 0x3344, 0},
         {"", ""},
         6},
        {"[ with 55AA: one text from offset 4",
         {0x5B, 5, 0x55, 0xAA, 'B', 'A', 0, 'C'},
         '[',
         true,
         0x55AA,
         {0, 0, 0},
         {"ABC", ""},
         8},
        {"[ text of even length takes the next word",
         {0x5B, 5, 0x55, 0xAA, 'B', 'A', 0, 0},
         '[',
         true,
         0x55AA,
         {0, 0, 0},
         {"AB", ""},
         8},
        {"[ with bit 7: the text after two words",
         {0xDB, 6, 0xA5, 0xA5, 0, 1, 0, 2, 'Y', 'X', 0, 0},
         '[',
         false,
         0xA5A5,
         {1, 2, 0},
         {"XY", ""},
         10},
        {"\\ with two texts",
         {0x5C, 8, 0x55, 0xAA, 'B', 'A', 0, 'C', 0, 'D', 0x77, 0x77},
         '\\',
         true,
         0x55AA,
         {0, 0, 0},
         {"ABC", "D"},
         14},
        {"\\ with an empty first text",
         {0x5C, 4, 0xA5, 0xA5, 0, 0, 'E', 0},
         '\\',
         false,
         0xA5A5,
         {0, 0, 0},
         {"", ""},
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KM_FilenameHandler handler;
        std::uint32_t count = 0;
        ASSERT_TRUE(handler.ParseRecord(c.record.data(),
                                        static_cast<std::uint32_t>(c.record.size()), count));
        // On success the count comes from the record's stated length and not from how far the
        // parser read.
        EXPECT_EQ(count, c.count);
        const KM_FilenameRecord& record = handler.GetRecord();
        EXPECT_EQ(record.type, c.type);
        EXPECT_EQ(record.marker55AA, c.marker55AA);
        EXPECT_EQ(record.marker, c.marker);
        EXPECT_EQ(record.lengthBytes, c.count + 2);
        // Words and texts that a record does not have are expected as 0 and empty, so all entries
        // are compared.
        EXPECT_EQ(std::vector<std::uint16_t>(record.words, record.words + 3), c.words);
        EXPECT_EQ(std::vector<std::string>(record.texts, record.texts + 2), c.texts);
    }
}

// Fewer than four bytes give 0, a wrong type 2 and a wrong marker 4. Words that cannot be read
// give the offset at which they should start: 4 for the first two, which are checked as a pair,
// and 8 for the third. A text gives the offset just past the word that could not be read, so four
// characters without a NUL give 4 + 4 + 2 = 10.
TEST(KM_FilenameHandler, AFailedParseTellsHowFarItGotAndResetsTheFields) {
    struct Case {
        const char* label;
        Bytes record;
        std::uint32_t count;
    };
    const Case cases[] = {
        {"three bytes", {0x5A, 2, 0x55}, 0},
        {"type Y", {0x59, 2, 0x55, 0xAA}, 2},
        {"type ]", {0x5D, 2, 0x55, 0xAA}, 2},
        {"another marker", {0x5A, 2, 0x55, 0xAB}, 4},
        {"two words missing", {0xDA, 4, 0x55, 0xAA, 1, 2, 3}, 4},
        {"the third word missing", {0x7A, 6, 0x55, 0xAA, 1, 2, 3, 4, 5}, 8},
        {"a text without NUL", {0x5B, 4, 0x55, 0xAA, 'B', 'A', 'D', 'C'}, 10},
        {"a text with one byte", {0x5B, 3, 0x55, 0xAA, 'A'}, 6},
        {"a NUL whose word is cut off", {0x5B, 3, 0x55, 0xAA, 'B', 'A', 0}, 8},
        {"the second text missing", {0x5C, 4, 0x55, 0xAA, 'B', 'A', 0, 'C'}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KM_FilenameHandler handler;
        const Bytes earlier = {0xDC, 9, 0x55, 0xAA, 0xBE, 0xEF, 0xBE, 0xEF, 0, 'A', 0, 'B'};
        std::uint32_t count = 0;
        ASSERT_TRUE(handler.ParseRecord(earlier.data(), 12, count));
        // Makes sure the earlier record really left something to reset.
        ASSERT_EQ(handler.GetRecord().texts[1], "B");
        EXPECT_FALSE(handler.ParseRecord(c.record.data(),
                                         static_cast<std::uint32_t>(c.record.size()), count));
        EXPECT_EQ(count, c.count);
        const KM_FilenameRecord& record = handler.GetRecord();
        // The words are not compared with 0, because a parse that fails later may already have
        // stored words of the new record.
        EXPECT_NE(record.words[0], 0xBEEF) << "the earlier record's fields are gone";
        EXPECT_NE(record.words[1], 0xBEEF);
        EXPECT_EQ(record.texts[1], "");
        // Below 4 the marker was not reached, so its fields have to be back at their defaults,
        // even where the input itself holds 0x55AA.
        if (c.count < 4) {
            EXPECT_FALSE(record.marker55AA);
            EXPECT_EQ(record.marker, 0xA5A5);
        }
    }
}

TEST(KM_FilenameHandler, ReadTakesTheRecordsLeadingBytesAndWritesThemBack) {
    struct Case {
        const char* label;
        std::uint32_t maxSize;
        Bytes input;
        std::int64_t consumed; // -1: the read fails
    };
    const Bytes record = {0x5B, 6, 0x55, 0xAA, 'B', 'A', 0, 'C', 0x12, 0x34, 0x56, 0x78};
    // The read takes the stated length less 2 bytes: 6 words are 12 bytes and give 10, which is
    // too much for a segment of 8. A length of 0 is refused, while a length of 2 succeeds with
    // nothing taken. Unlike the parser, the read also refuses a stated length beyond the input.
    const Case cases[] = {
        {"a record of 12 bytes gives 10", 16, record, 10},
        {"more than the segment holds", 8, record, -1},
        {"a record length below 2", 16, {0x5A, 0, 0xA5, 0xA5}, -1},
        {"a record length of 2 gives nothing", 16, {0x5A, 1, 0xA5, 0xA5}, 0},
        {"a record longer than the bytes", 64, {0x5A, 20, 0xA5, 0xA5, 1, 2}, -1},
        {"a broken record", 16, {0x5A, 6, 0x12, 0x34, 1, 2}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KM_FilenameHandler handler;
        KM_Segment segment(1, c.maxSize, false);
        // Initialising already sets the flag, so the failing rows also show that the read clears
        // it.
        ASSERT_TRUE(handler.InitSegment(segment));
        EXPECT_EQ(Read(handler, segment, c.input), c.consumed);
        // A read that takes 0 bytes counts as a success and has the flag set.
        EXPECT_EQ(DataPresent(segment), c.consumed >= 0);
        if (c.consumed > 0) {
            const Bytes taken(c.input.begin(), c.input.begin() + c.consumed);
            EXPECT_EQ(Contents(segment), taken);
            Bytes written;
            // The write gives the bytes held in the segment and does not add the two that the read
            // left out.
            ASSERT_TRUE(Write(handler, segment, 64, written));
            EXPECT_EQ(written, taken);
        }
    }
}

// -------------------------------------------------------------------------------------------
// Backups

// A module with a backup handler; it publishes a file-name handler as the record that ends the
// backup, or an item of another kind under that name, or nothing.
class BackupModule {
public:
    enum class EndRecord { FilenameHandler, OtherItem, None };

    explicit BackupModule(EndRecord end) {
        auto backup = std::make_unique<KM_BackupHandler>();
        backup->InitItem(&module, 1);
        // A plain pointer kept for the tests; the module owns the handler after the move.
        handler = backup.get();
        EXPECT_TRUE(module.AddItem(std::move(backup)));
        std::unique_ptr<KM_ItemABC> recordHandler;
        if (end == EndRecord::FilenameHandler) {
            recordHandler = std::make_unique<KM_FilenameHandler>();
        } else {
            recordHandler = std::make_unique<KM_StdHandler>();
        }
        recordHandler->InitItem(&module, 2);
        EXPECT_TRUE(module.AddItem(std::move(recordHandler)));
        if (end != EndRecord::None) {
            EXPECT_TRUE(module.AddItemWithNewID(
                std::make_unique<KM_PublicTarget>("PublicEndOfSystemBackupHandler", 2)));
        }
    }

    KM_Module module;
    KM_BackupHandler* handler = nullptr;
};

// count bytes of 0x11 with the big-endian words placed at the offsets.
Bytes WithWords(std::size_t count,
                const std::vector<std::pair<std::size_t, std::uint16_t>>& words) {
    // The filler gives the word 0x1111 at any offset, which is neither marker. An offset may be
    // odd, but it must leave room for two bytes.
    Bytes bytes(count, 0x11);
    for (const auto& [offset, word] : words) {
        bytes[offset] = static_cast<std::uint8_t>(word >> 8);
        bytes[offset + 1] = static_cast<std::uint8_t>(word);
    }
    return bytes;
}

TEST(KM_BackupHandler, TheDataEndsBeforeTheLastMarkerWord) {
    using End = BackupModule::EndRecord;
    struct Case {
        const char* label;
        End end;
        Bytes input;
        std::int64_t length;
    };
    // The data ends two bytes before the last marker, because a file-name record has its type and
    // length bytes ahead of the marker: a marker at 30 leaves 28 bytes. Odd offsets are found too,
    // as 5 leaves 3. The search begins at offset 2, where nothing is left, so a marker at 1 does
    // not count. Without a file-name handler under the public name the whole input is data.
    const Case cases[] = {
        {"the last of two markers counts", End::FilenameHandler,
         WithWords(40, {{10, 0x55AA}, {30, 0x55AA}}), 28},
        {"the other marker", End::FilenameHandler, WithWords(40, {{5, 0xA5A5}}), 3},
        {"a marker at the last word", End::FilenameHandler, WithWords(40, {{38, 0x55AA}}), 36},
        {"a marker at 2 leaves nothing", End::FilenameHandler, WithWords(40, {{2, 0xA5A5}}), 0},
        {"a marker at 1 is not searched", End::FilenameHandler, WithWords(40, {{1, 0x55AA}}), 40},
        {"no marker", End::FilenameHandler, WithWords(40, {}), 40},
        {"three bytes are all data", End::FilenameHandler, {0x55, 0xAA, 0x55}, 3},
        {"no record handler published", End::None, WithWords(40, {{10, 0x55AA}}), 40},
        {"another kind under the name", End::OtherItem, WithWords(40, {{10, 0x55AA}}), 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BackupModule m(c.end);
        KM_Segment segment(3, 64, false);
        ASSERT_TRUE(m.handler->InitSegment(segment));
        // Read reports the bytes kept, not the size of the input, so the record that ends the
        // backup is not counted as consumed.
        ASSERT_EQ(Read(*m.handler, segment, c.input), c.length);
        EXPECT_TRUE(DataPresent(segment));
        const Bytes data(c.input.begin(), c.input.begin() + c.length);
        EXPECT_EQ(Contents(segment), data);
        Bytes written;
        // For the row that leaves nothing, this write has to succeed with no bytes.
        ASSERT_TRUE(Write(*m.handler, segment, 64, written));
        EXPECT_EQ(written, data);
    }
}

TEST(KM_BackupHandler, DataLongerThanTheSegmentFails) {
    BackupModule m(BackupModule::EndRecord::FilenameHandler);
    // The length that counts is the one after the record is cut off: 30 - 2 = 28 bytes are too
    // many for 20, while 18 - 2 = 16 fit, although both inputs have 40 bytes.
    KM_Segment segment(3, 20, false);
    segment.ModifyFlags(KM_ItemFlag::KeepLow, KM_ItemFlag::DataPresent);
    LogCapture log;
    EXPECT_EQ(Read(*m.handler, segment, WithWords(40, {{30, 0x55AA}})), -1);
    EXPECT_FALSE(DataPresent(segment));
    EXPECT_EQ(log.CloseToLines(), (std::vector<std::string>{"ReadBytes: failed"}));
    // The same segment can be read into again after a failure.
    EXPECT_EQ(Read(*m.handler, segment, WithWords(40, {{18, 0x55AA}})), 16);
}

} // namespace km_special_handler_test
