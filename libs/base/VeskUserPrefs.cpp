/*
 * Binds each stored name to a member of the preferences object. Construction sets the defaults and
 * then loads, deletion saves; both run the same exchange lists through the base class, with a flag
 * for the direction. One mutex guards the exchanges and the accessors that other threads use.
 */
#include "VeskUserPrefs.h"

#include "PrefsCipher.h"

#include "platform/StandardFolders.h"

namespace {

VeskUserPrefs* g_instance = nullptr;

std::string DefaultDataDirectory() {
    return StandardFolders::UserDataFolder() + "/Korvalt/Orvane 6";
}

} // namespace

VeskUserPrefs* VeskUserPrefs::Instance() {
    if (g_instance == nullptr) {
        g_instance = new VeskUserPrefs();
    }
    return g_instance;
}

void VeskUserPrefs::DestroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

VeskUserPrefs::VeskUserPrefs(std::string keyPath)
    : UserPrefs(std::move(keyPath)), orvaneDirectory(StandardFolders::ProgramFolder()),
      sharedDataDirectory(DefaultDataDirectory()) {
    // Built from the default data folder before loading, so a stored "SharedDataDirectory" does
    // not move this default with it.
    sharedFilesPath = sharedDataDirectory + "/Programs";
    LoadAll();
}

VeskUserPrefs::~VeskUserPrefs() {
    // Saving must happen here: in the base destructor this class's values and exchange overrides
    // would already be gone.
    SaveAll();
}

void VeskUserPrefs::ExchangeMachineValues(bool save) {
    // The mutex is not recursive: code run under it must not call the locked accessors below.
    std::lock_guard<std::mutex> guard(m_sharedLock);
    ExchangeText("SharedFilesPath", sharedFilesPath, save);
    ExchangeText("OrvaneDirectory", orvaneDirectory, save);
    ExchangeText("SharedDataDirectory", sharedDataDirectory, save);
    ExchangeTrueFalse("RememberUser", m_rememberUser, save);
    ExchangeText("WebUpdateUrl", m_webUpdateUrl, save);
    ExchangeDword("LogFilter", logFilter, save);
    ExchangeDword("VerifyLogFilter", verifyLogFilter, save);
    ExchangeDword("GUILogFilter", guiLogFilter, save);
}

void VeskUserPrefs::ExchangeUserValues(bool save) {
    std::lock_guard<std::mutex> guard(m_sharedLock);
    ExchangeText("ComPortCurrent", comPortCurrent, save);
    ExchangeDword("IncludeTPNStrings", includeTPNStrings, save);
    ExchangeDword("UserModeCurrent", userModeCurrent, save);
    ExchangeText("LanguageName", languageName, save);
    ExchangeTrueFalse("PerformPowerCycle", performPowerCycle, save);
    ExchangeBytes("ProxyData", m_proxyData, save);
    std::string placement = windowPlacement.ToRecord();
    ExchangeRecord("WindowPlacement", placement, save);
    // A load takes the stored placement from the record; after a save the same bytes come back and
    // nothing changes.
    windowPlacement = WindowPlacement::FromRecord(placement).value_or(windowPlacement);
}

std::string VeskUserPrefs::WebUpdateUrl() const {
    std::lock_guard<std::mutex> guard(m_sharedLock);
    return m_webUpdateUrl;
}

void VeskUserPrefs::SetWebUpdateUrl(const std::string& url) {
    std::lock_guard<std::mutex> guard(m_sharedLock);
    m_webUpdateUrl = url;
}

bool VeskUserPrefs::RememberUser() const {
    std::lock_guard<std::mutex> guard(m_sharedLock);
    return m_rememberUser;
}

std::vector<std::uint8_t> VeskUserPrefs::ProxyData() const {
    std::lock_guard<std::mutex> guard(m_sharedLock);
    return m_proxyData;
}

void VeskUserPrefs::RememberProxyUser(bool remember, const std::string& userName) {
    std::vector<std::uint8_t> proxyData;
    if (remember) {
        // Enciphered before the lock is taken, so other threads wait only for the two assignments.
        proxyData = EncipherText(userName + "\n");
    }
    std::lock_guard<std::mutex> guard(m_sharedLock);
    m_rememberUser = remember;
    m_proxyData = std::move(proxyData);
}
