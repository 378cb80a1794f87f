/*
 * Turns error codes into texts for the user and keeps, for each thread, an account of the
 * operations that failed. A KP_ErrorInfoScope reserves a slot in the shared KP_ErrorContextStore
 * when it opens, gathers its detail lines privately, and at its end moves them into the slot
 * unless SetSuccess was called. Because slots are taken at opening, an outer operation stands
 * before its inner ones although it ends after them. The store works under one mutex, while the
 * count of open frames is thread-local and needs none.
 */
#include "services/KP_Errors.h"

#include "services/CSingleton.h"
#include "services/KD_Resource.h"
#include "services/KS_ServiceObjects.h"

#include <cstdio>

namespace {

struct ErrorRow {
    std::uint32_t textId;
    const char* builtInText;
};

// Indexed by code. The text ids are not in code order: eERROR_WRITE_INCOMPATIBLE_VERSION has
// 1022, eERROR_WRITE_INCOMPATIBLE_VALUE has 1016.
constexpr ErrorRow kErrorTable[KP_Errors::kErrorCount] = {
    {1000, "_Unknown error"},
    {1001, "_General error - should never happen (possibly database related)"},
    {1002, "_Database error"},
    {1003, "_The connected system is not supported by the existing module database."},
    {1004, "_Read program/diagnostic cannot be started"},
    {1005, "_The program/diagnostic cannot be interpreted"},
    {1006, "_Write cannot be started - the target system is not compatible with this program "
           "type (variant)."},
    {1022, "_Write cannot be started - the target system is not compatible with this program "
           "module version.\nTry to set the correct version with version conversion."},
    {1016, "_Write cannot be started - a parameter(s) in the program has a value that is "
           "incompatible with a target module's software version."},
    {1007, "_Write cannot be started - insufficient access"},
    {1008, "_Write cannot be started - invalid program or out of range parameter value(s)"},
    {1009, "_Write cannot be started - a module in the program is missing from the connected "
           "system"},
    {1010, "_Write cannot be started - database or general error"},
    {1011, "_Cannot open file - either the program is corrupt or it's database is not present"},
    {1012, "_Cannot save file - the target may be read only"},
    {1013, "_Cannot save file - insufficient access"},
    {1014, "_Cannot erase event log"},
    {1015, "_Erase Event Log is not supported by the TQ/Brasco"},
    {1017, "_ZEMA can only be added to a QV system"},
    {1018, "_PKE database error. Database need to be upgraded for this operation"},
    {1019, "_ZEMA already in the porgramme"},
    {1020, "_Current program is too big. Cannot add ZEMA"},
    {1021, "_Internal error in programme. ZEMA module exist but not linkages"},
};

// The code is signed, so both ends are checked: -1 and 23 alike give row 0, with text id 1000.
const ErrorRow& RowOf(KP_Errors::eERROR code) {
    const bool known = code >= 0 && code < KP_Errors::kErrorCount;
    return kErrorTable[known ? code : KP_Errors::eERROR_UNKNOWN];
}

// A detail line with a number is cut to fit this buffer: label and number take at most 79
// characters.
constexpr std::size_t kDetailBufferSize = 80;

KP_ErrorContextStore& ContextStore() {
    return KS_ServiceObjects::Process().ErrorContext();
}

// The frames open on the calling thread: a frame opened while none is open is outermost.
thread_local std::uint32_t t_openFrames = 0;

} // namespace

std::uint32_t KP_Errors::TextId(eERROR code) {
    return RowOf(code).textId;
}

// The result points to a string literal: the caller must not free it.
const char* KP_Errors::BuiltInText(eERROR code) {
    return RowOf(code).builtInText;
}

KP_Errors::~KP_Errors() {
    ContextStore().EmptyAll();
}

void KP_Errors::GetLastError(std::string& text) const {
    const ErrorRow& row = RowOf(m_lastError);
    if (row.textId != 0) {
        // Instance answers null after shutdown, and the lookup fails without the library or the
        // text; either way the built-in text below is used, so the caller's string is set on every
        // path.
        KD_Resource* resource = CSingleton<KD_Resource>::Instance();
        std::string found;
        if (resource != nullptr && resource->GetResourceString(row.textId, found)) {
            text = found;
            return;
        }
    }
    text = row.builtInText;
}

void KP_Errors::ClearLastError() {
    // There is no separate code for "no error": a cleared object reports the same text as an
    // unknown error.
    m_lastError = eERROR_UNKNOWN;
    ContextStore().EmptyAll();
}

KP_ErrorFrames KP_Errors::GetAdditionalErrorInfo() {
    return ContextStore().TakeCallingThreadFrames();
}

std::map<std::thread::id, KP_ErrorStoreSize> KP_Errors::StoreSizes() {
    return ContextStore().Sizes();
}

KP_ErrorInfoScope::KP_ErrorInfoScope(const std::string& operationName)
    : m_lines{operationName}, m_slot(ContextStore().Reserve(operationName, t_openFrames == 0)) {
    // Reserve has already seen the count without this frame, so 0 meant outermost. Should Reserve
    // throw, the count stays unchanged, as no destructor will run to lower it.
    ++t_openFrames;
}

KP_ErrorInfoScope::~KP_ErrorInfoScope() {
    // Lowered before Store, so that the outermost frame sees 0 here just as it did at opening.
    --t_openFrames;
    if (!m_success) {
        ContextStore().Store(m_slot, std::move(m_lines), t_openFrames == 0);
    }
}

void KP_ErrorInfoScope::AddInfo(const char* label, std::int32_t number) {
    char line[kDetailBufferSize];
    std::snprintf(line, sizeof line, "%s %d", label == nullptr ? "" : label, number);
    m_lines.emplace_back(line);
}

void KP_ErrorInfoScope::AddHex(const char* label, std::uint32_t number) {
    char line[kDetailBufferSize];
    std::snprintf(line, sizeof line, "%s 0x%04X", label == nullptr ? "" : label, number);
    m_lines.emplace_back(line);
}

// Unlike the two number forms, this line is not cut to the detail buffer.
void KP_ErrorInfoScope::AddText(const std::string& label, const std::string& text) {
    m_lines.push_back(label + " " + text);
}

// Call this last, on the thread that opened the scope: lines added afterwards are never stored,
// and an inner operation that fails afterwards still leaves its frame.
void KP_ErrorInfoScope::SetSuccess() {
    m_lines.clear();
    ContextStore().DropFrom(m_slot);
    m_success = true;
}

std::uint32_t KP_ErrorContextStore::Reserve(const std::string& operationName, bool outermost) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_closed) {
        // The 0 is only a placeholder: with the stores cleared and none created any more, DropFrom
        // and Store find nothing to change.
        return 0;
    }
    ThreadStore& store = m_stores[std::this_thread::get_id()];
    if (outermost && store.frames.empty()) {
        // No frame is open, so no slot needs its count kept: the slots cannot run out.
        store.dropped = 0;
    }
    const auto slot = static_cast<std::uint32_t>(store.dropped + store.frames.size());
    // The name goes in at once, so frames taken while this operation is still open already show
    // it, without its details.
    store.frames.push_back({{operationName}, outermost});
    store.outermostFrames += outermost ? 1 : 0;
    return slot;
}

void KP_ErrorContextStore::DropFrom(std::uint32_t slot) {
    std::lock_guard<std::mutex> guard(m_lock);
    ThreadStore* store = CallingThreadStore();
    if (store == nullptr) {
        return;
    }
    // Turns a slot into a count of frames to keep: with 3 dropped, slot 5 is index 2, so two
    // frames stay. A slot below the dropped count keeps none.
    const std::uint32_t kept = slot < store->dropped ? 0 : slot - store->dropped;
    while (store->frames.size() > kept) {
        store->outermostFrames -= store->frames.back().outermost ? 1 : 0;
        store->frames.pop_back();
    }
}

void KP_ErrorContextStore::Store(std::uint32_t slot, std::vector<std::string>&& lines,
                                 bool outermost) {
    std::lock_guard<std::mutex> guard(m_lock);
    ThreadStore* store = CallingThreadStore();
    if (store == nullptr || slot < store->dropped) {
        return;
    }
    // The check above keeps this unsigned subtraction from wrapping.
    const std::uint32_t index = slot - store->dropped;
    if (index < store->frames.size()) {
        store->frames[index].lines = std::move(lines);
    }
    // A failed outermost operation completes a record, and no frame of the thread is open.
    while (outermost && RecordsIn(*store) > KP_Errors::kMaxStoredRecords) {
        DropOldestRecord(*store);
    }
}

KP_ErrorFrames KP_ErrorContextStore::TakeCallingThreadFrames() {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_stores.find(std::this_thread::get_id());
    if (found == m_stores.end()) {
        return {};
    }
    KP_ErrorFrames frames;
    frames.reserve(found->second.frames.size());
    for (StoredFrame& frame : found->second.frames) {
        frames.push_back(std::move(frame.lines));
    }
    // Erasing the whole entry also resets the dropped count, so the thread's next frame starts
    // again at slot 0.
    m_stores.erase(found);
    return frames;
}

void KP_ErrorContextStore::EmptyAll() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stores.clear();
}

void KP_ErrorContextStore::Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Cleared here rather than through EmptyAll, which would lock the same non-recursive mutex
    // again. Setting the flag under this lock lets no Reserve slip in between.
    m_stores.clear();
    m_closed = true;
}

std::map<std::thread::id, KP_ErrorStoreSize> KP_ErrorContextStore::Sizes() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::map<std::thread::id, KP_ErrorStoreSize> sizes;
    for (const auto& [thread, store] : m_stores) {
        KP_ErrorStoreSize& size = sizes[thread];
        size.records = RecordsIn(store);
        size.frames = store.frames.size();
        for (const StoredFrame& frame : store.frames) {
            for (const std::string& line : frame.lines) {
                // Counts the lines' text alone: "Read" and "Block: 12" make 4 + 9 = 13.
                size.characters += line.size();
            }
        }
    }
    return sizes;
}

// Each outermost frame begins a record; inner frames left at the front (their outermost frame
// stored nothing, the store having been emptied while it was open) make one more.
std::size_t KP_ErrorContextStore::RecordsIn(const ThreadStore& store) {
    const bool innerFramesFirst = !store.frames.empty() && !store.frames.front().outermost;
    // Frames inner, outer, inner, outer give 2 + 1 = 3 records.
    return store.outermostFrames + (innerFramesFirst ? 1 : 0);
}

// Needs at least one frame, since the first is removed unconditionally, even an inner one; removal
// then stops before the next outermost frame. From outer, inner, inner, outer three frames go and
// dropped rises by 3, so the last frame moves from index 3 to 0 while its slot stays 3.
void KP_ErrorContextStore::DropOldestRecord(ThreadStore& store) {
    do {
        store.outermostFrames -= store.frames.front().outermost ? 1 : 0;
        store.frames.pop_front();
        ++store.dropped;
    } while (!store.frames.empty() && !store.frames.front().outermost);
}

// The caller must hold m_lock, also while using the pointer, because EmptyAll on another thread
// can erase the entry. It searches with find so that asking creates no store.
KP_ErrorContextStore::ThreadStore* KP_ErrorContextStore::CallingThreadStore() {
    auto found = m_stores.find(std::this_thread::get_id());
    return found == m_stores.end() ? nullptr : &found->second;
}
