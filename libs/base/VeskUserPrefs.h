// The program's preferences: every machine and user value in memory from start-up to exit,
// loaded when the object is made and saved when it is deleted. The update-check thread shares
// three values with the GUI thread; those go through the locked operations below.
#pragma once

#include "UserPrefs.h"
#include "WindowPlacement.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class VeskUserPrefs : public UserPrefs {
public:
    // The program's one object, made (and loaded) on first use from the default folder.
    static VeskUserPrefs* Instance();
    // Deletes the one object, which saves it.
    static void DestroyInstance();

    // Gives every value its default, then loads the machine side and the user side.
    explicit VeskUserPrefs(std::string keyPath = DefaultKeyPath());
    // Saves the machine side, then the user side.
    ~VeskUserPrefs() override;

    void ExchangeMachineValues(bool save) override;
    void ExchangeUserValues(bool save) override;

    // The update check's values, safe from any thread.
    std::string WebUpdateUrl() const;
    // The update check stores a redirect here once the redirected service has answered.
    void SetWebUpdateUrl(const std::string& url);
    bool RememberUser() const;
    std::vector<std::uint8_t> ProxyData() const;
    // What the proxy dialog's OK stores: whether to remember the user, and then the user name
    // alone, enciphered; forgetting empties "ProxyData". The password is never stored, so no
    // file and no log can give it away.
    void RememberProxyUser(bool remember, const std::string& userName);

    // Machine values, in the order they are stored. "SharedFilesPath" lies under the data folder
    // because an installed program's own folder may not be written.
    std::string sharedFilesPath;
    std::string orvaneDirectory;
    std::string sharedDataDirectory;
    std::uint32_t logFilter = 255;
    std::uint32_t verifyLogFilter = 255;
    std::uint32_t guiLogFilter = 255;

    // User values, in the order they are stored.
    std::string comPortCurrent = "COM1";
    std::uint32_t includeTPNStrings = 0;
    std::uint32_t userModeCurrent = 3;
    std::string languageName = "English";
    bool performPowerCycle = true;
    WindowPlacement windowPlacement;

    // The default host is a placeholder: an installation names its update service in the machine
    // file.
    static constexpr const char* kDefaultWebUpdateUrl =
        "https://update.korvalt.example/vesk.asmx/VeskUpdatesInfo";

private:
    mutable std::mutex m_sharedLock;
    bool m_rememberUser = false;
    std::string m_webUpdateUrl = kDefaultWebUpdateUrl;
    std::vector<std::uint8_t> m_proxyData;
};
