/*
 * Fetches the update list over https with libcurl, through a proxy when the environment names one.
 * SetURL must have accepted a URL before GetServerFile sends anything. Each fetch uses a fresh
 * easy handle, collects the answer in a local string and hands it to the caller once the status is
 * good. When a proxy wants a login, the fetch stops to ask through m_asker and then repeats on the
 * same handle. The password stays in the object until it is replaced or the object goes, and is
 * overwritten at both points.
 */
#include "shell/update/VeskUpdater.h"

#include "facade/KI_Shell.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

constexpr const char* kLogSource = "WebUpdate";
// A longer answer is no update list: the request fails instead of filling the memory.
constexpr std::size_t kLongestAnswer = 16U * 1024U * 1024U;
constexpr long kMostRedirects = 5;

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// libcurl's global set-up is not safe beside other threads' use of it; the first check does it.
void InitCurlOnce() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void Log(const std::string& text) { KI_Shell::LogGUI(kLogSource, text); }

// The first of the environment's variables that is set and not empty.
std::string FirstSetVariable(std::initializer_list<const char*> names) {
    // A variable set to an empty value is passed over: with https_proxy empty and HTTPS_PROXY
    // filled, the second one counts.
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

// libcurl calls this for each piece of the body as it arrives. Returning fewer bytes than were
// given makes curl_easy_perform fail; the size is tested before appending, so the string never
// grows past the limit.
std::size_t AppendAnswer(char* bytes, std::size_t size, std::size_t count, void* target) {
    auto& answer = *static_cast<std::string*>(target);
    const std::size_t length = size * count;
    if (answer.size() + length > kLongestAnswer) {
        return 0; // ends the transfer with an error
    }
    answer.append(bytes, length);
    return length;
}

HeaderList RequestHeaders() {
    curl_slist* list = nullptr;
    for (const char* header : {"Accept: */*", "Pragma: no-cache", "Cache-Control: no-cache"}) {
        curl_slist* longer = curl_slist_append(list, header);
        // A failed append leaves the earlier entries allocated, so they are freed here.
        if (longer == nullptr) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = longer;
    }
    return HeaderList(list);
}

// The status of the answer; a proxy's refusal of the tunnel (CONNECT) counts as its status, as
// the request then has no answer of its own.
long AnswerStatus(CURL* handle) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status == 0) {
        curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &status);
    }
    return status;
}

// OPENSSL_cleanse is a write the compiler may not drop, as it could a plain memset on text about
// to be discarded. It must come before clear(), while size() still covers the characters.
void WipeText(std::string& text) {
    if (!text.empty()) {
        OPENSSL_cleanse(text.data(), text.size());
    }
    text.clear();
}

} // namespace

VeskUpdater::VeskUpdater(ProxyCredentialsAsker& asker, HttpsOptions options)
    : m_asker(asker), m_options(std::move(options)) {}

VeskUpdater::~VeskUpdater() { WipeText(m_proxyPassword); }

// A refused URL leaves the earlier one in force, since the members change after the split has
// succeeded.
bool VeskUpdater::SetURL(const std::string& url) {
    std::optional<HttpsUrl> parts = SplitHttpsUrl(url);
    if (!parts) {
        Log("the update service's URL is no https URL; it is not used");
        return false;
    }
    m_parts = std::move(parts);
    m_url = url;
    return true;
}

bool VeskUpdater::GetProxySettings(ProxySettings& settings) const {
    const std::string proxy = FirstSetVariable({"https_proxy", "HTTPS_PROXY", "http_proxy"});
    settings.accessType = proxy.empty() ? ProxySettings::kAccessDirect
                                        : ProxySettings::kAccessNamedProxy;
    settings.proxyList = proxy;
    settings.bypassList = FirstSetVariable({"no_proxy", "NO_PROXY"});
    return true;
}

// Appends to body, and only on success; each false return leaves the caller's text as it was.
bool VeskUpdater::GetServerFile(std::string& body) {
    if (!m_parts) {
        return false;
    }
    InitCurlOnce();
    ProxySettings proxy;
    GetProxySettings(proxy);
    EasyHandle handle(curl_easy_init());
    HeaderList headers = RequestHeaders();
    if (!handle || !headers) {
        return false;
    }
    CURL* const request = handle.get();
    std::string answer;
    const std::string url = m_parts->RequestUrl();
    curl_easy_setopt(request, CURLOPT_URL, url.c_str());
    // Nothing but https, also where the service redirects to.
    curl_easy_setopt(request, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(request, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(request, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(request, CURLOPT_MAXREDIRS, kMostRedirects);
    curl_easy_setopt(request, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(request, CURLOPT_SSL_VERIFYHOST, 2L);
    // With no file named, libcurl's own default certificates apply.
    if (!m_options.caFile.empty()) {
        curl_easy_setopt(request, CURLOPT_CAINFO, m_options.caFile.c_str());
    }
    curl_easy_setopt(request, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(request, CURLOPT_USERAGENT, kUserAgent);
    // libcurl keeps the pointer to this list rather than a copy, so headers must live until the
    // last transfer is over.
    curl_easy_setopt(request, CURLOPT_HTTPHEADER, headers.get());
    // Keeps libcurl from using signals for timeouts, which are unfit for a program with several
    // threads.
    curl_easy_setopt(request, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(request, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(m_options.connectTimeout.count()));
    // Gives up when less than one byte a second arrives over the stall time; a slow but moving
    // download has no overall time limit.
    curl_easy_setopt(request, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(request, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(m_options.stallTimeout.count()));
    // The environment was read above; an empty proxy keeps libcurl from reading it again.
    curl_easy_setopt(request, CURLOPT_PROXY, proxy.proxyList.c_str());
    curl_easy_setopt(request, CURLOPT_NOPROXY, proxy.bypassList.c_str());
    curl_easy_setopt(request, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    curl_easy_setopt(request, CURLOPT_WRITEFUNCTION, AppendAnswer);
    curl_easy_setopt(request, CURLOPT_WRITEDATA, &answer);

    bool credentialsGiven = false;
    for (;;) {
        // A refused round may have left the proxy's error page here.
        answer.clear();
        const CURLcode result = curl_easy_perform(request);
        const long status = AnswerStatus(request);
        // Tested before result, because a refused tunnel also makes curl_easy_perform report an
        // error, and the login would then never be asked for.
        if (status == 407) {
            std::string userName;
            std::string password;
            const bool entered = m_asker.AskProxyCredentials(userName, password);
            if (entered) {
                m_proxyUserName = userName;
                WipeText(m_proxyPassword);
                m_proxyPassword = password;
            }
            WipeText(password);
            if (!entered || m_proxyUserName.empty() || credentialsGiven) {
                Log("the proxy asked for credentials; none were taken");
                return false;
            }
            curl_easy_setopt(request, CURLOPT_PROXYUSERNAME, m_proxyUserName.c_str());
            curl_easy_setopt(request, CURLOPT_PROXYPASSWORD, m_proxyPassword.c_str());
            credentialsGiven = true;
            continue;
        }
        if (result != CURLE_OK) {
            Log(std::string("the request to ") + url + " failed: " + curl_easy_strerror(result));
            return false;
        }
        if (status != 200 && status != 206) {
            Log("the update service answered with status " + std::to_string(status));
            return false;
        }
        body += answer;
        return true;
    }
}
