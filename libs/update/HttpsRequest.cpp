/*
 * Prepares libcurl requests: the global set-up, a header list, the options put on an easy handle,
 * and the status read back after the transfer. The header list must live until the transfer ends,
 * because libcurl keeps only the pointer to it, while it copies the option strings.
 */
#include "update/HttpsRequest.h"

#include <mutex>

namespace https_request {

namespace {

constexpr long kMostRedirects = 5;

} // namespace

void InitCurlOnce() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HeaderList NoCacheHeaders() {
    curl_slist* list = nullptr;
    for (const char* header : {"Accept: */*", "Pragma: no-cache", "Cache-Control: no-cache"}) {
        // A failed append returns null and leaves the old list intact, so the result is held apart
        // until it is known; otherwise the earlier entries would leak.
        curl_slist* longer = curl_slist_append(list, header);
        if (longer == nullptr) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = longer;
    }
    return HeaderList(list);
}

void SetVerifiedHttps(CURL* request, const std::string& url, const HttpsOptions& options,
                      const char* userAgent, curl_slist* headers) {
    curl_easy_setopt(request, CURLOPT_URL, url.c_str());
    // Nothing but https, also where the server redirects to.
    curl_easy_setopt(request, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(request, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(request, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(request, CURLOPT_MAXREDIRS, kMostRedirects);
    curl_easy_setopt(request, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(request, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) {
        curl_easy_setopt(request, CURLOPT_CAINFO, options.caFile.c_str());
    }
    curl_easy_setopt(request, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(request, CURLOPT_USERAGENT, userAgent);
    curl_easy_setopt(request, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(request, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(request, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connectTimeout.count()));
    // Together with the next option this ends a transfer that stays below one byte per second for
    // stallTimeout seconds.
    curl_easy_setopt(request, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(request, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(options.stallTimeout.count()));
    if (options.totalTimeout.count() > 0) {
        curl_easy_setopt(request, CURLOPT_TIMEOUT_MS,
                         static_cast<long>(options.totalTimeout.count()));
    }
}

long AnswerStatus(CURL* handle) {
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // libcurl reports 0 when no answer arrived. If a proxy answered CONNECT with 407, the result
    // is 407; with no answer from either, it stays 0.
    if (status == 0) {
        curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &status);
    }
    return status;
}

} // namespace https_request
