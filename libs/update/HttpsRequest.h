// What every HTTPS request of the update check and the updater shares on libcurl: the one
// global set-up, handles that free themselves, and a request that speaks https only (redirects
// too), verifies the server's certificate and host, and gives up on a stalled server.
#pragma once

#include "update/VeskUpdater.h"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace https_request {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// libcurl's global set-up is not safe beside other threads' use of it; the first request does it.
void InitCurlOnce();

// "Accept: */*" and no cached answer; null when memory ran out.
HeaderList NoCacheHeaders();

// The URL, the https-only and verification rules, HTTP/1.1, the user agent, the headers (kept
// by the caller) and the time-outs of the options (the stall rule and the whole request's limit).
void SetVerifiedHttps(CURL* request, const std::string& url, const HttpsOptions& options,
                      const char* userAgent, curl_slist* headers);

// The status of the answer; a proxy's refusal of the tunnel (CONNECT) counts as its status, as
// the request then has no answer of its own.
long AnswerStatus(CURL* handle);

} // namespace https_request
