// The base of the program's preferences: two sides, the machine values (the installation's) and
// the user values, each a key of typed values in its own file in one folder. A derived class
// says which values each side holds; this class moves them between memory and the files.
#pragma once

#include "PrefsFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class UserPrefs {
public:
    // $XDG_CONFIG_HOME/Korvalt/Orvane 6 (else ~/.config/...).
    static std::string DefaultKeyPath();
    static constexpr const char* kMachineFileName = "machine.prefs";
    static constexpr const char* kUserFileName = "user.prefs";

    explicit UserPrefs(std::string keyPath);
    virtual ~UserPrefs();
    UserPrefs(const UserPrefs&) = delete;
    UserPrefs& operator=(const UserPrefs&) = delete;

    // Each moves its side's values in order between memory and the open key: false loads, true
    // saves. Only called while that side's key is open.
    virtual void ExchangeMachineValues(bool save) = 0;
    virtual void ExchangeUserValues(bool save) = 0;

    // The folder of both files.
    const std::string& KeyPath() const { return m_keyPath; }
    std::string MachineFilePath() const;
    std::string UserFilePath() const;

protected:
    // The machine side, then the user side. A side whose file can be read is loaded, and the
    // values load writes back are saved when the file may be written; a side that cannot be
    // read keeps its defaults and is not saved. Nothing is reported.
    void LoadAll();
    // The machine side, then the user side, each only when its file can be read and may be
    // written: a read-only file is never touched. Values of the file that no exchange knows
    // are kept.
    void SaveAll();

    // One value of the open key each, by the rule of its kind; `save` as in the exchanges.
    // A number: loaded only when stored as a dword, else the default is written back.
    void ExchangeDword(std::string_view name, std::uint32_t& value, bool save);
    // A text: loaded when stored as sz or expand_sz with its terminating zero (up to its first
    // zero); a string without its zero is not taken; missing or of another type, the default is
    // written back. Saved as sz with its zero.
    void ExchangeText(std::string_view name, std::string& value, bool save);
    // A switch stored as the text "true" or "false"; loaded as true exactly for "true".
    void ExchangeTrueFalse(std::string_view name, bool& value, bool save);
    // A record of fixed size: loaded only when stored as binary of exactly the record's size;
    // written back only when missing.
    void ExchangeRecord(std::string_view name, std::string& record, bool save);
    // Bytes loaded only when stored as binary of at least one byte, never written back; saved
    // as they are, also when empty.
    void ExchangeBytes(std::string_view name, std::vector<std::uint8_t>& bytes, bool save);

private:
    enum class Side { Machine, User };
    void LoadSide(Side side);
    void SaveSide(Side side);
    PrefsFile FileOf(Side side) const;
    void Exchange(Side side, bool save);

    std::string m_keyPath;
    PrefsKey* m_open = nullptr; // the key of the exchange that runs
};
