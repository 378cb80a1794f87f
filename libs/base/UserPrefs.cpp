/*
 * Moves preference values between the program's variables and two files, one per Side, with the
 * same exchange routines serving both directions. LoadSide and SaveSide open the file, point
 * m_open at a key and call Exchange, which runs that side's list of values; the typed helpers at
 * the end read or set each value through m_open. They may therefore be called only while m_open is
 * set.
 */
#include "UserPrefs.h"

#include "platform/StandardFolders.h"

namespace {

bool IsText(const PrefsValue& value) {
    return value.type == PrefsType::Sz || value.type == PrefsType::ExpandSz;
}

// The stored text up to its first zero; nothing when its last byte is not the terminating zero.
bool TerminatedText(const PrefsValue& value, std::string& text) {
    // The empty test must come first, since back() needs at least one byte.
    if (value.bytes.empty() || value.bytes.back() != '\0') {
        return false;
    }
    text = value.bytes.substr(0, value.bytes.find('\0'));
    return true;
}

constexpr std::string_view kTrue = "true";
constexpr std::string_view kFalse = "false";

} // namespace

std::string UserPrefs::DefaultKeyPath() {
    return StandardFolders::UserConfigFolder() + "/Korvalt/Orvane 6";
}

UserPrefs::UserPrefs(std::string keyPath) : m_keyPath(std::move(keyPath)) {}

UserPrefs::~UserPrefs() = default;

std::string UserPrefs::MachineFilePath() const {
    return m_keyPath + "/" + kMachineFileName;
}

std::string UserPrefs::UserFilePath() const {
    return m_keyPath + "/" + kUserFileName;
}

// The user file may hold the remembered proxy user, so only its owner may read it.
PrefsFile UserPrefs::FileOf(Side side) const {
    return side == Side::Machine ? PrefsFile(MachineFilePath(), PrefsFile::Privacy::Shared)
                                 : PrefsFile(UserFilePath(), PrefsFile::Privacy::Private);
}

void UserPrefs::Exchange(Side side, bool save) {
    if (side == Side::Machine) {
        ExchangeMachineValues(save);
    } else {
        ExchangeUserValues(save);
    }
}

void UserPrefs::LoadSide(Side side) {
    PrefsFile file = FileOf(side);
    if (!file.Open()) {
        // When the file does not open, the variables keep the values they had.
        return;
    }
    // Points into the local file, so it is cleared as soon as the exchange is over.
    m_open = &file.Key();
    Exchange(side, false);
    m_open = nullptr;
    // Loading can also set values, as the helpers store the current one where the file has none;
    // the file is written back only if its key reports a change.
    if (file.Key().Changed()) {
        file.Save();
    }
}

// The saved file holds the side's values in the exchange's order, then the values of the file
// that no exchange knows.
void UserPrefs::SaveSide(Side side) {
    PrefsFile file = FileOf(side);
    if (!file.Open()) {
        return;
    }
    // A fresh key, filled first by the exchange, is what gives the file its order; the old key's
    // leftovers are added afterwards.
    PrefsKey saved;
    m_open = &saved;
    Exchange(side, true);
    m_open = nullptr;
    saved.AddMissingFrom(file.Key());
    file.Key() = std::move(saved);
    file.Save();
}

void UserPrefs::LoadAll() {
    LoadSide(Side::Machine);
    LoadSide(Side::User);
}

void UserPrefs::SaveAll() {
    SaveSide(Side::Machine);
    SaveSide(Side::User);
}

void UserPrefs::ExchangeDword(std::string_view name, std::uint32_t& value, bool save) {
    // When saving, stored is null and the code falls through to Set. When loading, a missing value
    // or one of another type or size is replaced by the current one.
    const PrefsValue* stored = save ? nullptr : m_open->Find(name);
    if (stored != nullptr && stored->type == PrefsType::Dword && stored->bytes.size() == 4) {
        value = 0;
        for (std::size_t index = 0; index < 4; ++index) {
            // The lowest byte comes first: 10 01 00 00 in hex reads as 0x110, or 272. The cast
            // through unsigned char keeps bytes from 0x80 up from being sign-extended.
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(stored->bytes[index]))
                     << (8 * index);
        }
        return;
    }
    m_open->Set(name, PrefsValue::Dword(value));
}

void UserPrefs::ExchangeText(std::string_view name, std::string& value, bool save) {
    const PrefsValue* stored = save ? nullptr : m_open->Find(name);
    if (stored != nullptr && IsText(*stored)) {
        // Text without its terminating zero leaves value unchanged, and the stored entry is not
        // replaced.
        TerminatedText(*stored, value);
        return;
    }
    m_open->Set(name, PrefsValue::Sz(value));
}

void UserPrefs::ExchangeTrueFalse(std::string_view name, bool& value, bool save) {
    // Starts from the current value, so a missing entry is stored as that default.
    std::string text(value ? kTrue : kFalse);
    ExchangeText(name, text, save);
    // The match is exact: any text other than "true", such as "TRUE" or "1", reads as false.
    value = text == kTrue;
}

void UserPrefs::ExchangeRecord(std::string_view name, std::string& record, bool save) {
    const PrefsValue* stored = save ? nullptr : m_open->Find(name);
    if (stored == nullptr) {
        m_open->Set(name, PrefsValue::Binary(record));
    } else if (stored->type == PrefsType::Binary && stored->bytes.size() == record.size()) {
        record = stored->bytes;
    }
}

void UserPrefs::ExchangeBytes(std::string_view name, std::vector<std::uint8_t>& bytes, bool save) {
    if (save) {
        m_open->Set(name, PrefsValue::Binary(std::string(bytes.begin(), bytes.end())));
        return;
    }
    // Unlike the other helpers, loading sets nothing here: a missing, empty or non-binary value
    // leaves both bytes and the key alone. Any length is accepted.
    const PrefsValue* stored = m_open->Find(name);
    if (stored != nullptr && stored->type == PrefsType::Binary && !stored->bytes.empty()) {
        bytes.assign(stored->bytes.begin(), stored->bytes.end());
    }
}
