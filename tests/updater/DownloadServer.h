// A local HTTPS server of files for the updater's tests, and an observer that records what a
// download tells.
#pragma once

#include "support/HttpsTestServer.h"
#include "updater/HttpDownload.h"

#include <openssl/evp.h>

#include <mutex>

namespace download_test {

// Bytes that show where they were cut: each position's own value.
inline std::string FileBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The term i / 251 keeps the pattern from repeating every 256 bytes, as i * 7 alone would:
        // byte 0 is 0, but byte 256 is (1792 + 1) & 0xFF = 1. A block that is lost or written
        // twice therefore shows up in a comparison.
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

inline std::string Sha256Of(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        static constexpr char kHex[] = "0123456789abcdef";
        // The high half of each byte comes first and the letters are lower case, so 0xAF becomes
        // "af".
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

// A file that cannot be opened reads as an empty string, so a caller comparing with "" does not
// learn whether the file exists.
inline std::string ReadWhole(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Serves the files put into its folder; more of the script's arguments as given.
class FileServer {
public:
    explicit FileServer(const std::vector<std::string>& more = {}) {
        const auto& certificates = https_test::Certificates::Get();
        std::vector<std::string> arguments{"--cert",  certificates.Certificate("localhost"),
                                           "--key",   certificates.Key("localhost"),
                                           "--files", m_files.Path().string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        m_server = std::make_unique<https_test::Server>(arguments);
    }
    void Put(const std::string& name, const std::string& bytes) {
        std::ofstream(m_files.Path() / name, std::ios::binary) << bytes;
    }
    std::string Url(const std::string& name) const { return m_server->Url("/" + name); }
    https_test::Server& Server() { return *m_server; }

private:
    // Declared before the server, because the constructor passes this folder's path to it, and
    // because members are destroyed in reverse order: the server goes before its files do.
    TempFolder m_files;
    std::unique_ptr<https_test::Server> m_server;
};

inline HttpsOptions TestHttps() {
    HttpsOptions options;
    options.caFile = https_test::Certificates::Get().CaFile();
    options.connectTimeout = std::chrono::seconds(20);
    options.stallTimeout = std::chrono::seconds(20);
    return options;
}

// The callbacks take the lock, but the recorded members are public and read without it, so a test
// reads them once the download has returned.
class RecordingObserver : public DownloadObserver {
public:
    void OnStatus(const std::string& text) override {
        std::lock_guard<std::mutex> guard(m_lock);
        statuses.push_back(text);
    }
    void OnProgress(const ProgressTexts& texts) override {
        std::lock_guard<std::mutex> guard(m_lock);
        progress.push_back(texts);
        // Runs with m_lock held, and the mutex is not recursive: a hook that called back into this
        // observer would deadlock.
        if (onProgress) {
            onProgress();
        }
    }
    bool AskProxyCredentials(std::string& userName, std::string& password) override {
        std::lock_guard<std::mutex> guard(m_lock);
        // Counted before the answer is looked at, so a question the user cancels counts too.
        ++asked;
        if (!answer) {
            return false;
        }
        userName = answer->first;
        password = answer->second;
        return true;
    }

    std::vector<std::string> statuses;
    std::vector<ProgressTexts> progress;
    int asked = 0;
    std::optional<std::pair<std::string, std::string>> answer;
    std::function<void()> onProgress;

private:
    std::mutex m_lock;
};

} // namespace download_test
