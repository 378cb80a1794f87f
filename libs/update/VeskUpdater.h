// One web update check's request: the service URL's parts and the HTTPS GET of the answer, with
// the proxy of the environment and the proxy's request for credentials. No wx: the worker thread
// runs it, and asks for credentials through the interface below.
#pragma once

#include "update/UpdateUrl.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// What a request needs beyond the URL. Certificate and host verification cannot be switched
// off; a test names its own CA file instead of the system store.
struct HttpsOptions {
    // Empty: the system's store of trusted CAs.
    std::string caFile;
    std::chrono::milliseconds connectTimeout{30000};
    // A transfer that moves no byte for this long ends (a stalled server).
    std::chrono::seconds stallTimeout{30};
    // The whole request, however slowly its bytes come, ends after this long: a server that
    // drips a few bytes a second never trips the stall rule. Zero: no such limit.
    std::chrono::milliseconds totalTimeout{std::chrono::seconds(60)};
};

// The proxy a request goes through, from the environment ("https_proxy", else "http_proxy";
// "no_proxy").
struct ProxySettings {
    static constexpr std::uint32_t kAccessNone = 0;
    static constexpr std::uint32_t kAccessDirect = 1;
    static constexpr std::uint32_t kAccessNamedProxy = 3;

    std::uint32_t accessType = kAccessNone;
    std::string proxyList;
    std::string bypassList;
};

// Asked when a proxy wants credentials; the GUI shows the proxy dialog.
class ProxyCredentialsAsker {
public:
    virtual ~ProxyCredentialsAsker() = default;
    // False when the user cancelled.
    virtual bool AskProxyCredentials(std::string& userName, std::string& password) = 0;
};

class VeskUpdater {
public:
    VeskUpdater(ProxyCredentialsAsker& asker, HttpsOptions options = {});
    // Wipes the proxy password from memory.
    ~VeskUpdater();
    VeskUpdater(const VeskUpdater&) = delete;
    VeskUpdater& operator=(const VeskUpdater&) = delete;

    // Takes the URL's parts when it splits as https (SplitHttpsUrl) and returns true; otherwise
    // the check keeps its previous parts (none before the first) and the result is false.
    bool SetURL(const std::string& url);

    // Asks the service with GET and appends the answer to body. True when a whole answer with
    // status 200 or 206 was read. 401 fails; 407 (also on the proxy's CONNECT) asks for
    // credentials once per request: a cancel, an empty user name or a second 407 fails. So do a
    // refused certificate, a time-out, and a check with no URL parts.
    bool GetServerFile(std::string& body);

    // A flag that, once set from any thread, ends the request under way at its next step and
    // fails it (the program is ending). Null: none. The flag outlives the updater.
    void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }

    // Fills the settings from the environment; true.
    bool GetProxySettings(ProxySettings& settings) const;

    // The credentials the proxy dialog gave (empty when no proxy asked), for the update dialog's
    // downloads through the same proxy.
    const std::string& ProxyUserName() const { return m_proxyUserName; }
    const std::string& ProxyPassword() const { return m_proxyPassword; }

    // The user agent of every request of the check.
    static constexpr const char* kUserAgent = "Mozilla/6.0 (compatible; Orvane6.0; MSIE 6.0)";

private:
    ProxyCredentialsAsker& m_asker;
    HttpsOptions m_options;
    std::optional<HttpsUrl> m_parts;
    std::string m_proxyUserName;
    std::string m_proxyPassword;
    const std::atomic<bool>* m_stop = nullptr;
};
