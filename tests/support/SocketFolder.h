// A folder for a test's Unix-domain sockets, removed with what it holds. A socket's path holds
// at most 107 bytes: a TempFolder's name carries the test's, which under a deep temporary folder
// leaves too few of them, so this folder's name is short.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/un.h>

#include <filesystem>
#include <string>
#include <system_error>

class SocketFolder {
public:
    SocketFolder() {
        std::string pattern = testing::TempDir() + "sock.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a folder " << pattern;
            return;
        }
        m_path = pattern;
    }
    ~SocketFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    SocketFolder(const SocketFolder&) = delete;
    SocketFolder& operator=(const SocketFolder&) = delete;

    // The path of the socket of that name in the folder; a test failure when it is too long to
    // bind.
    std::string operator/(const std::string& name) const {
        const std::string path = (m_path / name).string();
        EXPECT_LT(path.size(), sizeof(sockaddr_un::sun_path)) << path;
        return path;
    }

private:
    std::filesystem::path m_path;
};
