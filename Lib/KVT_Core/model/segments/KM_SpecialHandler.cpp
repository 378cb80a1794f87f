/*
 * Translates between the controller's layout of a segment and the one the model keeps, where a
 * plain byte copy is not enough. Depending on the handler, a read or write resizes related tables,
 * turns a ring of entries around, converts a counter, adds check bytes, exchanges the bytes of
 * text words or works out a length from the content. A read that fails leaves the data-present
 * flag clear. The handlers steered by record words need them set beforehand, and those that look
 * up public items do so through their parent module. The backup handler and the file-name handler
 * share the marker test, which lets the one stop where the other's record starts.
 */
#include "model/segments/KM_SpecialHandler.h"

#include "model/items/KM_Module.h"
#include "model/segments/KM_Segment.h"
#include "model/segments/KM_Table.h"
#include "services/KS_Log.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr const char kSpecialHandlerSource[] = "Lib\\KVT_Core\\KM_SegmentHandler";

constexpr const char kKeyConfigTable[] = "PublicKeyConfigTable";
constexpr const char kAdjustablesSegment[] = "PublicAdjustablesSegment";
constexpr const char kMLTTable[] = "PublicMLTTable";
constexpr const char kLinkageTable[] = "PublicLinkageTable";
constexpr const char kNVAttributesTable[] = "PublicNVAttributesTable";
constexpr const char kEndOfBackupHandler[] = "PublicEndOfSystemBackupHandler";

// The caller must have made sure that two bytes are there. Bytes 0x55, 0xAA give 0x55AA.
std::uint16_t BigEndianWord(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

// A table count as a row count; false beyond what a row number holds.
bool AsRows(std::uint64_t count, int& rows) {
    if (count > static_cast<std::uint64_t>(INT_MAX)) {
        return false;
    }
    rows = static_cast<int>(count);
    return true;
}

// Logs the closing line of a failed read, after any more specific one, and returns false so that
// the caller can return it directly.
bool FailKeyConfigRead() {
    KS_LOG_MSG(kSpecialHandlerSource, KS_LogType::E, "KM_KeyConfigHandler::ReadData failed\n");
    return false;
}

bool FailKeyConfigWrite() {
    KS_LOG_MSG(kSpecialHandlerSource, KS_LogType::E, "KM_KeyConfigHandler::WriteData failed\n");
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Key configuration

KM_KeyConfigHandler::KM_KeyConfigHandler() {
    SetItemType(ITEM_TYPE_KEY_CONFIG_HANDLER);
}

// The type check is what makes the static_casts of the callers valid: an item of the right name
// but another type comes back as null, as does any lookup without a parent module.
KM_ItemABC* KM_KeyConfigHandler::FindPublic(const char* publicName, ITEM_TYPE type) const {
    KM_Module* module = GetParent();
    KM_ItemABC* item = module == nullptr ? nullptr : module->FindPublicItem(publicName);
    return item != nullptr && item->GetItemType() == type ? item : nullptr;
}

KM_Table* KM_KeyConfigHandler::FindTable(const char* publicName) const {
    return static_cast<KM_Table*>(FindPublic(publicName, ITEM_TYPE_TABLE));
}

bool KM_KeyConfigHandler::ReadData(KM_Segment& segment, const std::uint8_t* input,
                                   std::uint32_t available, std::uint32_t& consumed) {
    ClearDataPresent(segment);
    // The bytes must be in place before ResizeFromTable runs, because a table keeps no values of
    // its own and reads its counts out of segment bytes.
    if (!FixedRead(segment, input, available, consumed)) {
        KS_LOG_MSG(kSpecialHandlerSource, KS_LogType::E,
                   "KM_KeyConfigHandler::ReadData: failed to set ReadData\n");
        return FailKeyConfigRead();
    }
    // The flag waits until the other items are sized too.
    ClearDataPresent(segment);
    // A failure from here on leaves the bytes and consumed as FixedRead set them; the clear flag
    // and the false result are what tell the caller.
    KM_Table* keyConfig = FindTable(kKeyConfigTable);
    if (keyConfig == nullptr || !ResizeFromTable(*keyConfig)) {
        return FailKeyConfigRead();
    }
    return SetDataPresent(segment);
}

// Row 0 of the table holds the counts that give the other items their sizes. The work stops at the
// first failure, and items resized before it keep their new size.
bool KM_KeyConfigHandler::ResizeFromTable(KM_Table& keyConfig) {
    std::uint32_t words = 0;
    auto* adjustables =
        static_cast<KM_Segment*>(FindPublic(kAdjustablesSegment, ITEM_TYPE_SEGMENT));
    // The adjustables count is in words, so 100 means 200 bytes. The limit is tested before
    // doubling because the product would wrap in 32 bits: 0x80000001 would come out as 2.
    if (!keyConfig.GetEntry(0, eAdjustablesCol, words) || adjustables == nullptr ||
        words > UINT32_MAX / 2 || !adjustables->SetDataActualSize(2 * words)) {
        KS_LOG_MSG(kSpecialHandlerSource, KS_LogType::E,
                   "KM_KeyConfigHandler::ReadData: failed to set Adjustables segment size\n");
        return false;
    }
    struct TableColumn {
        Column column;
        const char* publicName;
        // Factor from the stored count to table rows: a count of 5 with factor 2 gives 10 rows.
        // RefreshTable divides by its own list of factors, so the two lists have to agree.
        std::uint32_t rowsPerCount;
        const char* failure;
    };
    static const TableColumn tables[] = {
        {eMLTCol, kMLTTable, 1, "KM_KeyConfigHandler::ReadData: failed to resize MLT Table\n"},
        {eLinkageCol, kLinkageTable, 1,
         "KM_KeyConfigHandler::ReadData: failed to resize Linkage Table\n"},
        {eNVAttributesCol, kNVAttributesTable, 2,
         "KM_KeyConfigHandler::ReadData: failed to resize NV Attributes Table\n"},
    };
    for (const TableColumn& entry : tables) {
        std::uint32_t count = 0;
        int rows = 0;
        KM_Table* table = nullptr;
        // The order of the conditions matters: the count is fetched before it is multiplied, and
        // the table is found before it is resized. The product is formed in 64 bits so that AsRows
        // sees a doubled count that no longer fits 32 bits.
        if (!keyConfig.GetEntry(0, entry.column, count) ||
            !AsRows(std::uint64_t{entry.rowsPerCount} * count, rows) ||
            (table = FindTable(entry.publicName)) == nullptr || !table->SizeSegmentToTable(rows)) {
            KS_LOG_MSG(kSpecialHandlerSource, KS_LogType::E, "%s", entry.failure);
            return false;
        }
    }
    return true;
}

bool KM_KeyConfigHandler::WriteData(KM_Segment& segment, std::uint8_t* buffer,
                                    std::uint32_t bufferSize, std::uint32_t& written) {
    written = 0;
    KM_Table* keyConfig = FindTable(kKeyConfigTable);
    // The counts are refreshed before the bytes are written; the other way round, the block would
    // carry the counts from before the last resize.
    if (keyConfig == nullptr || !RefreshTable(*keyConfig) ||
        !KM_StdHandler::WriteData(segment, buffer, bufferSize, written)) {
        return FailKeyConfigWrite();
    }
    return true;
}

// The reverse of ResizeFromTable: it takes the current sizes and stores them as counts, so 200
// bytes of adjustables become 100 and 10 rows of NV attributes become 5. Columns set before a
// failure stay set.
bool KM_KeyConfigHandler::RefreshTable(KM_Table& keyConfig) {
    auto* adjustables =
        static_cast<KM_Segment*>(FindPublic(kAdjustablesSegment, ITEM_TYPE_SEGMENT));
    if (adjustables == nullptr) {
        KS_LOG_MSG(kSpecialHandlerSource, KS_LogType::E,
                   "KM_KeyConfigHandler::WriteData: unable to get PublicAdjustablesSegment\n");
        return false;
    }
    if (!keyConfig.SetEntry(0, eAdjustablesCol, adjustables->GetDataActualSize() / 2)) {
        KS_LOG_MSG(kSpecialHandlerSource, KS_LogType::E,
                   "KM_KeyConfigHandler::WriteData: failed to set eAdjustablesCol\n");
        return false;
    }
    // The linkage table's text has lost its line feed; the failure line that follows it ends
    // the line.
    struct TableColumn {
        Column column;
        const char* publicName;
        int rowsPerCount;
        const char* missing;
        const char* failure;
    };
    static const TableColumn tables[] = {
        {eMLTCol, kMLTTable, 1, "KM_KeyConfigHandler::WriteData: unable to get PublicMLT\n",
         "KM_KeyConfigHandler::WriteData: failed to set eMLTCol\n"},
        {eLinkageCol, kLinkageTable, 1,
         "KM_KeyConfigHandler::WriteData: unable to get PublicLinkageTablen",
         "KM_KeyConfigHandler::WriteData: failed to set eLinkageCol\n"},
        {eNVAttributesCol, kNVAttributesTable, 2,
         "KM_KeyConfigHandler::WriteData: unable to get PublicNVAttributesTable\n",
         "KM_KeyConfigHandler::WriteData: failed to set eNVAttributesCol\n"},
    };
    for (const TableColumn& entry : tables) {
        KM_Table* table = FindTable(entry.publicName);
        if (table == nullptr) {
            KS_LOG_MSG(kSpecialHandlerSource, KS_LogType::E, "%s", entry.missing);
            return false;
        }
        const auto count = static_cast<std::uint32_t>(table->GetNumRows() / entry.rowsPerCount);
        if (!keyConfig.SetEntry(0, entry.column, count)) {
            KS_LOG_MSG(kSpecialHandlerSource, KS_LogType::E, "%s", entry.failure);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Event log

KM_EventLogHandler::KM_EventLogHandler() {
    SetItemType(ITEM_TYPE_EVENT_LOG_HANDLER);
}

// With a non-zero options word each entry is a whole byte; otherwise two entries share a byte, so
// 8 bytes hold 16 entries.
std::uint16_t KM_EventLogHandler::EntryCount() const {
    return GetOptions() != 0 ? GetEntries() : static_cast<std::uint16_t>(2 * GetEntries());
}

// The variant chooses where the head value stands. Bytes 0x01, 0x02 give 1 for variant 1, 2 for
// variant 2 and 0x0102 for any other. It fails when the segment is too short for the chosen form.
bool KM_EventLogHandler::ReadHeadValue(const std::uint8_t* bytes, std::uint32_t size,
                                       std::uint16_t& value) const {
    switch (GetVariant()) {
    case 1:
        if (size < 1) {
            return false;
        }
        value = bytes[0];
        return true;
    case 2:
        if (size < 2) {
            return false;
        }
        value = bytes[1];
        return true;
    default:
        if (size < 2) {
            return false;
        }
        value = BigEndianWord(bytes);
        return true;
    }
}

// The user word is the offset of the entry area and the entries word its length in bytes,
// whichever way entries are packed. Adding them in 32 bits keeps two large 16-bit words from
// wrapping and passing as small.
bool KM_EventLogHandler::AreaFits(std::uint32_t size) const {
    return std::uint32_t{GetUser()} + GetEntries() <= size;
}

// The two buffers must be different, since entries are still read after others have been written.
// The target must already hold a copy of the source: bytes outside the area, and the whole area
// when the head value is 0, are left as they are. Undoing a read on write needs the same head
// value again, so the area must not cover the head bytes.
void KM_EventLogHandler::Reorder(const std::uint8_t* from, std::uint8_t* to,
                                 std::uint16_t headValue, bool reversed) const {
    const std::uint32_t count = EntryCount();
    // Only the low four bits give the position, while the test for 0 looks at the whole value:
    // 0x10 still reorders, with head 0.
    const std::uint32_t head = headValue & 0x0Fu;
    if (headValue == 0 || count == 0) {
        return;
    }
    const std::uint8_t* fromArea = from + GetUser();
    std::uint8_t* toArea = to + GetUser();
    const bool bytes = GetOptions() != 0;
    // Half-byte n lies in byte n / 2: the high half for even n, the low half for odd n.
    auto entryAt = [bytes](const std::uint8_t* area, std::uint32_t n) -> std::uint8_t {
        if (bytes) {
            return area[n];
        }
        return (n % 2 == 0) ? static_cast<std::uint8_t>(area[n / 2] >> 4)
                            : static_cast<std::uint8_t>(area[n / 2] & 0x0F);
    };
    auto setEntry = [bytes](std::uint8_t* area, std::uint32_t n, std::uint8_t value) {
        if (bytes) {
            area[n] = value;
        } else if (n % 2 == 0) {
            // The other half of the byte belongs to a neighbouring entry and has to survive:
            // writing 5 as entry 0 into 0xAB gives 0x5B, as entry 1 it gives 0xA5.
            area[n / 2] = static_cast<std::uint8_t>((area[n / 2] & 0x0F) | (value << 4));
        } else {
            area[n / 2] = static_cast<std::uint8_t>((area[n / 2] & 0xF0) | (value & 0x0F));
        }
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        // Starts at the entry just before the head and runs backwards round the ring. With 16
        // entries and head 3, i = 0, 1, 2, 3 pair with 2, 1, 0, 15. The pairing is its own
        // inverse, so a write restores the order that a read changed. Adding count - 1 first keeps
        // the unsigned difference from going below zero.
        const std::uint32_t other = (count - 1 + head - i) % count;
        if (reversed) {
            setEntry(toArea, other, entryAt(fromArea, i));
        } else {
            setEntry(toArea, i, entryAt(fromArea, other));
        }
    }
}

bool KM_EventLogHandler::ReadData(KM_Segment& segment, const std::uint8_t* input,
                                  std::uint32_t available, std::uint32_t& consumed) {
    ClearDataPresent(segment);
    consumed = 0;
    const std::uint32_t size = segment.GetMaxSize();
    std::uint16_t headValue = 0;
    // Everything that Reorder and ReadHeadValue index is bounded here, before the input is
    // touched. The resize comes first, so a failed read still leaves the segment at its maximum
    // size.
    if (!segment.SetDataActualSize(size) || size > available || !AreaFits(size) ||
        !ReadHeadValue(input, size, headValue)) {
        return false;
    }
    std::vector<std::uint8_t> bytes(input, input + size);
    Reorder(input, bytes.data(), headValue, false);
    segment.SetData(bytes.data(), size);
    consumed = size;
    return SetDataPresent(segment);
}

bool KM_EventLogHandler::WriteData(KM_Segment& segment, std::uint8_t* buffer,
                                   std::uint32_t bufferSize, std::uint32_t& written) {
    written = 0;
    // Without data, the fixed family's rule: nothing to write only for an empty segment.
    if (!segment.HasData()) {
        return segment.GetMaxSize() == 0;
    }
    // The checks use the actual size, not the maximum, because the segment may have been resized
    // since it was read.
    const std::uint32_t size = segment.GetDataActualSize();
    std::uint16_t headValue = 0;
    if (size > bufferSize || !AreaFits(size) || !ReadHeadValue(segment.Data(), size, headValue)) {
        return false;
    }
    std::memcpy(buffer, segment.Data(), size);
    Reorder(segment.Data(), buffer, headValue, true);
    written = size;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Run-time counter

KM_TQRunTimeLogHandler::KM_TQRunTimeLogHandler() {
    // The type is the one KM_EventLogHandler uses, so the item type alone does not tell the two
    // apart.
    SetItemType(ITEM_TYPE_EVENT_LOG_HANDLER);
}

namespace {

// 240 ticks to the hour make one tick 15 seconds. The two larger units are the weights of the
// second and first counter byte: 24,000 and 2,400,000 ticks.
constexpr std::uint32_t kTicksPerHour = 240;
constexpr std::uint32_t kTicksPerHundredHours = 100 * kTicksPerHour;
constexpr std::uint32_t kTicksPerTenThousandHours = 100 * kTicksPerHundredHours;

} // namespace

bool KM_TQRunTimeLogHandler::ReadData(KM_Segment& segment, const std::uint8_t* input,
                                      std::uint32_t available, std::uint32_t& consumed) {
    ClearDataPresent(segment);
    consumed = 0;
    // Unlike FixedRead, this demands exactly 4 available bytes and refuses longer input.
    if (segment.GetMaxSize() != kCounterSize || !segment.SetDataActualSize(kCounterSize) ||
        available != kCounterSize) {
        return false;
    }
    // The first three bytes are base-100 digits of the hours, each stored as a plain binary
    // number, and the fourth counts ticks. Bytes 1, 2, 3, 4 are 10,203 hours and 4 ticks, that is
    // 2,448,724 ticks, kept as 0x00255D54. Even four bytes of 255 come to 618,181,455, well inside
    // 32 bits.
    const std::uint32_t ticks =
        ((std::uint32_t{input[0]} * 100 + input[1]) * 100 + input[2]) * kTicksPerHour + input[3];
    const std::uint8_t bytes[kCounterSize] = {
        static_cast<std::uint8_t>(ticks >> 24), static_cast<std::uint8_t>(ticks >> 16),
        static_cast<std::uint8_t>(ticks >> 8), static_cast<std::uint8_t>(ticks)};
    segment.SetData(bytes, kCounterSize);
    consumed = kCounterSize;
    return SetDataPresent(segment);
}

bool KM_TQRunTimeLogHandler::WriteData(KM_Segment& segment, std::uint8_t* buffer,
                                       std::uint32_t bufferSize, std::uint32_t& written) {
    written = 0;
    if (segment.GetMaxSize() != kCounterSize || !segment.HasData()) {
        // Without data a counter would vanish from the block: the fixed family fails.
        return false;
    }
    // The counter is exactly 4 bytes; any other size has no hours to convert.
    if (segment.GetDataActualSize() != kCounterSize || kCounterSize > bufferSize) {
        return false;
    }
    const std::uint8_t* bytes = segment.Data();
    const std::uint32_t ticks = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                                (std::uint32_t{bytes[2]} << 8) | bytes[3];
    // Takes the digits off from the largest unit down: 2,448,724 gives 1 with 48,724 left, then 2
    // with 724 left, then 3 hours and 4 ticks. Digits that arrived above their range come back
    // carried over: 0, 0, 0, 240 is written as 0, 0, 1, 0.
    const std::uint8_t b0 = static_cast<std::uint8_t>(ticks / kTicksPerTenThousandHours);
    std::uint32_t rest = ticks - b0 * kTicksPerTenThousandHours;
    const std::uint8_t b1 = static_cast<std::uint8_t>(rest / kTicksPerHundredHours);
    rest -= b1 * kTicksPerHundredHours;
    buffer[0] = b0;
    buffer[1] = b1;
    buffer[2] = static_cast<std::uint8_t>(rest / kTicksPerHour);
    buffer[3] = static_cast<std::uint8_t>(rest % kTicksPerHour);
    written = kCounterSize;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Chunks with check bytes

KM_PellixMultiSegHandler::KM_PellixMultiSegHandler() {
    SetItemType(ITEM_TYPE_STD_HANDLER);
}

// Data bytes, one check byte and, for an even data count, a pad byte that makes the chunk even: 7
// gives 8, and 8 gives 10. The result is at least 2, so WriteData can divide by it.
std::uint32_t KM_PellixMultiSegHandler::ChunkSize() const {
    const std::uint32_t dataBytes = GetVariant();
    return dataBytes + 1 + (dataBytes % 2 == 0 ? 1 : 0);
}

bool KM_PellixMultiSegHandler::WriteData(KM_Segment& segment, std::uint8_t* buffer,
                                         std::uint32_t bufferSize, std::uint32_t& written) {
    written = 0;
    const std::uint32_t chunkSize = ChunkSize();
    // A partial last chunk would have its check and pad bytes beyond the written bytes.
    if (segment.GetDataActualSize() % chunkSize != 0 ||
        !KM_StdHandler::WriteData(segment, buffer, bufferSize, written)) {
        written = 0;
        return false;
    }
    const std::uint32_t dataBytes = GetVariant();
    // Check bytes are worked out in the buffer, so the segment keeps its own bytes at those
    // places.
    for (std::uint32_t start = 0; start < written; start += chunkSize) {
        std::uint8_t sum = 0;
        for (std::uint32_t i = 0; i < dataBytes; ++i) {
            sum = static_cast<std::uint8_t>(sum + buffer[start + i]);
        }
        // Data and check byte add up to 0xFF in 8 bits: 0x10, 0x20, 0xF0 sum to 0x120, cut to
        // 0x20, and the check byte is 0xDF.
        buffer[start + dataBytes] = static_cast<std::uint8_t>(0xFF - sum);
        if (chunkSize > dataBytes + 1) {
            buffer[start + dataBytes + 1] = 0x00;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Strings

KM_StringHandler::KM_StringHandler() {
    SetItemType(ITEM_TYPE_STRING_HANDLER);
}

bool KM_StringHandler::InitSegment(KM_Segment& segment) {
    ClearDataPresent(segment);
    if (!segment.SetDataActualSize(segment.GetMaxSize())) {
        return false;
    }
    // Zeroed bytes are an empty text; they count as data when the segment can default.
    segment.ResetData();
    return SetDataPresent(segment);
}

// Gives the length of the text in whole words, including the word with the NUL: 4 or 5 characters
// take 6 bytes, an empty text takes 2. It fails without a NUL, or when the NUL's word is cut off,
// as with a NUL in the last of 5 bytes.
bool KM_StringHandler::TextWordBytes(const std::uint8_t* bytes, std::uint32_t size,
                                     std::uint32_t& wordBytes) {
    const void* nul = size == 0 ? nullptr : std::memchr(bytes, 0, size);
    if (nul == nullptr) {
        return false;
    }
    const auto length = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - bytes);
    wordBytes = (length / 2 + 1) * 2;
    return wordBytes <= size;
}

// Exchanging twice restores the order, so reading and writing share this: "ABC" and its NUL become
// B, A, NUL, C. The buffers must differ, and the count must be even, as TextWordBytes makes it, or
// the last byte is not copied.
void KM_StringHandler::CopyWords(const std::uint8_t* from, std::uint8_t* to,
                                 std::uint32_t count) const {
    const bool exchange = GetUser() != 0;
    for (std::uint32_t i = 0; i + 1 < count; i += 2) {
        to[i] = exchange ? from[i + 1] : from[i];
        to[i + 1] = exchange ? from[i] : from[i + 1];
    }
}

bool KM_StringHandler::WriteData(KM_Segment& segment, std::uint8_t* buffer,
                                 std::uint32_t bufferSize, std::uint32_t& written) {
    written = 0;
    std::uint32_t wordBytes = 0;
    // A cut-off text would reach the controller without its NUL: the write fails instead.
    if (!TextWordBytes(segment.Data(), segment.GetDataActualSize(), wordBytes) ||
        wordBytes > bufferSize) {
        return false;
    }
    CopyWords(segment.Data(), buffer, wordBytes);
    written = wordBytes;
    return true;
}

bool KM_StringHandler::ReadData(KM_Segment& segment, const std::uint8_t* input,
                                std::uint32_t available, std::uint32_t& consumed) {
    consumed = 0;
    std::uint32_t wordBytes = 0;
    // The NUL's word must have arrived; exchanging bytes keeps a NUL inside its word, so the
    // received order finds the same word.
    const bool received = TextWordBytes(input, available, wordBytes);
    // Zeroing the whole segment first keeps the tail of a longer earlier text from staying behind
    // the new one.
    if (!InitSegment(segment)) {
        return false;
    }
    std::vector<std::uint8_t> text;
    if (received) {
        text.resize(wordBytes);
        CopyWords(input, text.data(), wordBytes);
    }
    // A text that did not arrive whole or does not fit leaves the segment initialised and
    // without data, so that nothing passes it off as the controller's text.
    if (!received || !segment.SetData(text.data(), wordBytes)) {
        // InitSegment has set the flag and may have made the bytes valid, so both are taken back:
        // storing 0 bytes ends the validity, and the flag is cleared next.
        segment.SetData(nullptr, 0);
        ClearDataPresent(segment);
        return false;
    }
    consumed = wordBytes;
    return true;
}

bool KM_StringHandler::CanCopySegment(KM_Segment& /*destination*/, std::uint32_t /*reserved*/,
                                      const KM_Segment& /*source*/) {
    return true;
}

bool KM_StringHandler::CopySegment(KM_Segment& /*destination*/, std::uint32_t /*reserved*/,
                                   const KM_Segment& /*source*/) {
    return false;
}

// ---------------------------------------------------------------------------------------------
// File-name record

namespace {

// The record's type byte, without its option bits.
constexpr std::uint8_t kTypeMask = 0x5F;
// The two option bits are exactly those that kTypeMask removes, so they do not disturb the type:
// 0xFB masked is 0x5B, the one-text type, with both options set.
constexpr std::uint8_t kOptionTwoWords = 0x80;
constexpr std::uint8_t kOptionThreeWords = 0x20;
constexpr char kTypeNoText = 'Z';
constexpr char kTypeOneText = '[';
constexpr char kTypeTwoTexts = '\\';

// The first even offset beyond the available bytes.
std::uint32_t EvenEndBeyond(std::uint32_t available) {
    // An even count moves on by a full word too: 5 gives 6, and 6 gives 8.
    return (available / 2 + 1) * 2;
}

} // namespace

KM_FilenameHandler::KM_FilenameHandler() {
    SetItemType(ITEM_TYPE_FILENAME_HANDLER);
}

bool KM_FilenameHandler::InitSegment(KM_Segment& segment) {
    return SizeTo(segment, 0);
}

bool KM_FilenameHandler::CanCopySegment(KM_Segment& /*destination*/, std::uint32_t /*reserved*/,
                                        const KM_Segment& /*source*/) {
    return true;
}

bool KM_FilenameHandler::CopySegment(KM_Segment& /*destination*/, std::uint32_t /*reserved*/,
                                     const KM_Segment& /*source*/) {
    return true;
}

// Reads two bytes, which the caller must have. Both ParseRecord and the backup handler's search
// depend on it, so a change here also moves the point where a backup ends.
bool KM_FilenameHandler::IsMarker(const std::uint8_t* bytes) {
    const std::uint16_t word = BigEndianWord(bytes);
    return word == kMarker55AA || word == kMarkerA5A5;
}

bool KM_FilenameHandler::ParseText(const std::uint8_t* input, std::uint32_t available,
                                   std::uint32_t offset, std::string& text, std::uint32_t& end) {
    text.clear();
    // Characters come from bytes 1, 0, 3, 2 ... of the text; a byte that has not arrived ends
    // the search without a NUL.
    for (std::uint32_t k = 0;; ++k) {
        // k ^ 1 swaps the two places within each word. From offset 4, the bytes B, A, NUL, C are
        // visited as 5, 4, 7, 6 and give "ABC"; the NUL is found at k = 3, so end is 4 + (3 / 2 +
        // 1) * 2 = 8.
        const std::uint32_t at = offset + (k ^ 1u);
        if (at >= available) {
            end = EvenEndBeyond(available);
            return false;
        }
        if (input[at] == 0) {
            end = offset + (k / 2 + 1) * 2;
            return end <= available;
        }
        text.push_back(static_cast<char>(input[at]));
    }
}

// The count has two meanings: on success, the bytes the segment is to take; on failure, the offset
// where parsing stopped, or 0 with fewer than 4 bytes. The record is reset first and filled as
// parsing goes on, so after a failure it holds the parts read up to then.
bool KM_FilenameHandler::ParseRecord(const std::uint8_t* input, std::uint32_t available,
                                     std::uint32_t& count) {
    m_record = KM_FilenameRecord{};
    count = 0;
    if (available < 4) {
        return false;
    }
    const std::uint8_t typeByte = input[0];
    const char type = static_cast<char>(typeByte & kTypeMask);
    if (type != kTypeNoText && type != kTypeOneText && type != kTypeTwoTexts) {
        count = 2;
        return false;
    }
    m_record.type = type;
    m_record.lengthBytes = static_cast<std::uint8_t>(input[1] * 2);
    m_record.marker = BigEndianWord(input + 2);
    m_record.marker55AA = m_record.marker == kMarker55AA;
    std::uint32_t offset = 4;
    if (!IsMarker(input + 2)) {
        count = offset;
        return false;
    }
    // The option words come as a pair, then a third; a parse without them names where it
    // stood.
    const bool threeWords = (typeByte & kOptionThreeWords) != 0;
    // The three-word option brings the pair along even when its own bit is clear. The texts
    // therefore start at offset 4, 8 or 10.
    if (threeWords || (typeByte & kOptionTwoWords) != 0) {
        if (available < offset + 4) {
            count = offset;
            return false;
        }
        m_record.words[0] = BigEndianWord(input + 4);
        m_record.words[1] = BigEndianWord(input + 6);
        offset = 8;
    }
    if (threeWords) {
        if (available < offset + 2) {
            count = offset;
            return false;
        }
        m_record.words[2] = BigEndianWord(input + 8);
        offset = 10;
    }
    const int texts = type == kTypeTwoTexts ? 2 : type == kTypeOneText ? 1 : 0;
    for (int t = 0; t < texts; ++t) {
        // The offset goes in by value and comes back as the end of the text, so a second text
        // starts at the word after the first one's NUL.
        if (!ParseText(input, available, offset, m_record.texts[t], offset)) {
            count = offset;
            return false;
        }
    }
    // A length below 2 wraps to a count no segment can take.
    count = std::uint32_t{m_record.lengthBytes} - 2;
    return true;
}

bool KM_FilenameHandler::ReadData(KM_Segment& segment, const std::uint8_t* input,
                                  std::uint32_t available, std::uint32_t& consumed) {
    ClearDataPresent(segment);
    std::uint32_t count = 0;
    // Parsing must succeed before any byte is stored, as it supplies the count. The segment then
    // takes the bytes from the start of the input as they arrived; the decoded values stay in
    // m_record.
    if (!ParseRecord(input, available, count) ||
        !ReadBytes(count, segment, input, available, consumed)) {
        return false;
    }
    return SetDataPresent(segment);
}

// ---------------------------------------------------------------------------------------------
// System backup

KM_BackupHandler::KM_BackupHandler() {
    SetItemType(ITEM_TYPE_BACKUP_HANDLER);
}

bool KM_BackupHandler::InitSegment(KM_Segment& segment) {
    return SizeTo(segment, 0);
}

bool KM_BackupHandler::CanCopySegment(KM_Segment& destination, std::uint32_t /*reserved*/,
                                      const KM_Segment& source) {
    return Fits(destination, source);
}

bool KM_BackupHandler::CopySegment(KM_Segment& /*destination*/, std::uint32_t /*reserved*/,
                                   const KM_Segment& /*source*/) {
    return true;
}

// Looks for the record behind the backup data, but only when the module has the public handler of
// that record with the file-name type; otherwise the backup takes all the input. Fewer than 4
// bytes cannot hold a type word and a marker.
std::uint32_t KM_BackupHandler::BackupLength(const std::uint8_t* input,
                                             std::uint32_t available) const {
    KM_Module* module = GetParent();
    const KM_ItemABC* recordHandler =
        module == nullptr ? nullptr : module->FindPublicItem(kEndOfBackupHandler);
    if (recordHandler == nullptr || recordHandler->GetItemType() != ITEM_TYPE_FILENAME_HANDLER ||
        available <= 3) {
        return available;
    }
    // The last marker word found is the record's: the data before it may hold either word.
    for (std::uint32_t q = available - 2; q >= 2; --q) {
        if (KM_FilenameHandler::IsMarker(input + q)) {
            return q - 2;
        }
    }
    return available;
}

bool KM_BackupHandler::ReadData(KM_Segment& segment, const std::uint8_t* input,
                                std::uint32_t available, std::uint32_t& consumed) {
    ClearDataPresent(segment);
    // On success consumed is the backup's length alone, so the next segment starts at the record's
    // type byte. A length above the segment's maximum fails in ReadBytes.
    if (!ReadBytes(BackupLength(input, available), segment, input, available, consumed)) {
        return false;
    }
    return SetDataPresent(segment);
}
