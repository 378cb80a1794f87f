// A folder for a test's Unix-domain sockets, removed with what it holds. A socket's path holds
// at most 107 bytes: a TempFolder's name carries the test's, which under a deep temporary folder
// leaves too few of them, so this folder's name is short.
#pragma once

#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/un.h>

#include <string>

class SocketFolder {
public:
    SocketFolder() { EXPECT_FALSE(m_folder.Path().empty()) << "no socket folder was made"; }

    // The path of the socket of that name in the folder; a test failure when it is too long to
    // bind.
    std::string operator/(const std::string& name) const {
        const std::string path = (m_folder.Path() / name).string();
        EXPECT_LT(path.size(), sizeof(sockaddr_un::sun_path)) << path;
        return path;
    }

private:
    ScratchFolder m_folder{"sock"};
};
