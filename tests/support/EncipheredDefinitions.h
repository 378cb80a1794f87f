// Enciphers a folder's plain module definitions ("MDFxxxx.xmd") into a module-database folder
// as the build enciphers the sample ("MDFxxxx.XMKV"), where a scan of the database finds them.
#pragma once

#include "services/files/KS_FileCipher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

inline void EncipherDefinitions(const std::filesystem::path& plainFolder,
                                const std::filesystem::path& mdbFolder) {
    for (const auto& entry : std::filesystem::directory_iterator(plainFolder)) {
        if (entry.path().extension() != ".xmd") {
            continue;
        }
        std::ifstream plain(entry.path(), std::ios::binary);
        std::ofstream enciphered(mdbFolder / (entry.path().stem().string() + ".XMKV"),
                                 std::ios::binary);
        EXPECT_TRUE(AESBlockEncryptFile(&plain, &enciphered)) << entry.path();
    }
}
