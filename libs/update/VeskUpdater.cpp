/*
 * Fetches the update service's answer over https, through a proxy when the environment names one.
 * SetURL must have accepted a URL before GetServerFile can do anything. GetServerFile sets up one
 * libcurl request and runs it, and once more with credentials from the asker if the proxy wants
 * them. Two callbacks act during the transfer: one collects the answer up to a ceiling, the other
 * watches the stop flag. The proxy's user name and password stay in the object between calls.
 */
#include "update/VeskUpdater.h"

#include "update/HttpsRequest.h"

#include "facade/KI_AppServices.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr const char* kLogSource = "WebUpdate";
// A longer answer is no update list: the request fails instead of filling the memory.
constexpr std::size_t kLongestAnswer = 16U * 1024U * 1024U;
using namespace https_request;

void Log(const std::string& text) {
    KI_AppServices::LogGUI(kLogSource, text);
}

// The first of the environment's variables that is set and not empty.
std::string FirstSetVariable(std::initializer_list<const char*> names) {
    // The order of the names is their priority: the first usable one hides the rest.
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

// The answer as it arrives, up to its ceiling.
struct AnswerBuffer {
    std::string text;
    bool tooLong = false;
};

std::size_t AppendAnswer(char* bytes, std::size_t size, std::size_t count, void* target) {
    auto& answer = *static_cast<AnswerBuffer*>(target);
    const std::size_t length = size * count;
    // Tested before appending, so the buffer never passes the ceiling; exactly 16777216 bytes
    // still fit.
    if (answer.text.size() + length > kLongestAnswer) {
        // libcurl reports just a write error, so the flag is what tells GetServerFile the real
        // cause.
        answer.tooLong = true;
        return 0; // ends the transfer with an error
    }
    answer.text.append(bytes, length);
    return length;
}

// libcurl calls it often, also while it waits for a connection or a byte: a set stop flag ends
// the transfer at once.
int OnTransferInfo(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* flag = static_cast<const std::atomic<bool>*>(stop);
    // A non-zero result makes libcurl end with CURLE_ABORTED_BY_CALLBACK. A null flag means that
    // nobody can stop the transfer.
    return flag != nullptr && flag->load() ? 1 : 0;
}

void WipeText(std::string& text) {
    if (!text.empty()) {
        // clear() alone would leave the characters in memory. The overwrite must come first, while
        // size() still covers them, and OPENSSL_cleanse is not optimised away as a plain memset
        // could be.
        OPENSSL_cleanse(text.data(), text.size());
    }
    text.clear();
}

} // namespace

VeskUpdater::VeskUpdater(ProxyCredentialsAsker& asker, HttpsOptions options)
    : m_asker(asker), m_options(std::move(options)) {}

VeskUpdater::~VeskUpdater() {
    WipeText(m_proxyPassword);
}

bool VeskUpdater::SetURL(const std::string& url) {
    std::optional<HttpsUrl> parts = SplitHttpsUrl(url);
    // Split into a local first, so a refused URL leaves an earlier accepted one in place.
    if (!parts) {
        Log("the update service's URL is no https URL; it is not used");
        return false;
    }
    m_parts = std::move(parts);
    return true;
}

bool VeskUpdater::GetProxySettings(ProxySettings& settings) const {
    const std::string proxy = FirstSetVariable({"https_proxy", "HTTPS_PROXY", "http_proxy"});
    settings.accessType =
        proxy.empty() ? ProxySettings::kAccessDirect : ProxySettings::kAccessNamedProxy;
    settings.proxyList = proxy;
    settings.bypassList = FirstSetVariable({"no_proxy", "NO_PROXY"});
    return true;
}

bool VeskUpdater::GetServerFile(std::string& body) {
    if (!m_parts) {
        return false;
    }
    // libcurl's global set-up has to come before the first easy handle.
    InitCurlOnce();
    ProxySettings proxy;
    GetProxySettings(proxy);
    EasyHandle handle(curl_easy_init());
    HeaderList headers = NoCacheHeaders();
    if (!handle || !headers) {
        return false;
    }
    CURL* const request = handle.get();
    AnswerBuffer answer;
    const std::string url = m_parts->RequestUrl();
    SetVerifiedHttps(request, url, m_options, kUserAgent, headers.get());
    // The environment was read above; an empty proxy keeps libcurl from reading it again.
    curl_easy_setopt(request, CURLOPT_PROXY, proxy.proxyList.c_str());
    curl_easy_setopt(request, CURLOPT_NOPROXY, proxy.bypassList.c_str());
    // Lets libcurl choose among the authentication methods the proxy offers.
    curl_easy_setopt(request, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    curl_easy_setopt(request, CURLOPT_WRITEFUNCTION, AppendAnswer);
    // libcurl keeps this address for every attempt, so a retry must reset the same object and not
    // use a new one.
    curl_easy_setopt(request, CURLOPT_WRITEDATA, &answer);
    // The progress callback is off by default; without this line the stop flag would not be seen
    // during a transfer.
    curl_easy_setopt(request, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(request, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
    curl_easy_setopt(request, CURLOPT_XFERINFODATA, m_stop);

    bool credentialsGiven = false;
    for (;;) {
        // Drops what the previous attempt received, such as the proxy's 407 page, so it cannot end
        // up in front of the real answer.
        answer = AnswerBuffer{};
        // Looked at before each attempt as well, since the flag may have been set while the user
        // was being asked for credentials.
        if (m_stop != nullptr && m_stop->load()) {
            Log("the update check was stopped: the program is ending");
            return false;
        }
        const CURLcode result = curl_easy_perform(request);
        const long status = AnswerStatus(request);
        if (result == CURLE_ABORTED_BY_CALLBACK) {
            Log("the update check was stopped: the program is ending");
            return false;
        }
        // Checked before the result: for an https URL the proxy refuses the CONNECT, which makes
        // the transfer itself fail, and the general error below would hide the reason.
        if (status == 407) {
            std::string userName;
            std::string password;
            const bool entered = m_asker.AskProxyCredentials(userName, password);
            if (entered) {
                m_proxyUserName = userName;
                WipeText(m_proxyPassword);
                m_proxyPassword = password;
            }
            // The local copy is wiped on both ways out, whether or not it was taken over.
            WipeText(password);
            // credentialsGiven bounds the loop: the first 407 leads to one retry, a second one
            // ends the call, so wrong credentials cannot make it run forever.
            if (!entered || m_proxyUserName.empty() || credentialsGiven) {
                Log("the proxy asked for credentials; none were taken");
                return false;
            }
            // libcurl copies both strings, so the members may change or be wiped later.
            curl_easy_setopt(request, CURLOPT_PROXYUSERNAME, m_proxyUserName.c_str());
            curl_easy_setopt(request, CURLOPT_PROXYPASSWORD, m_proxyPassword.c_str());
            credentialsGiven = true;
            continue;
        }
        // Comes before the general result check, as an overlong answer also shows up there, only
        // as a write error.
        if (answer.tooLong) {
            Log("the update service's answer is longer than " + std::to_string(kLongestAnswer) +
                " bytes: no update list; the check ends");
            return false;
        }
        if (result != CURLE_OK) {
            Log(std::string("the request to ") + url + " failed: " + curl_easy_strerror(result));
            return false;
        }
        if (status != 200 && status != 206) {
            Log("the update service answered with status " + std::to_string(status));
            return false;
        }
        // Reached only on success, so a failed call leaves the caller's body unchanged. The answer
        // is appended to whatever the body already holds.
        body += answer.text;
        return true;
    }
}
