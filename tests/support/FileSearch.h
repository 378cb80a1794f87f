// Whether a text was written anywhere below a folder: shows that no file keeps a secret.
#pragma once

#include "support/TempFolder.h"

#include <filesystem>
#include <string>

inline bool AnyFileHolds(const std::filesystem::path& folder, const std::string& text) {
    if (folder.empty() || !std::filesystem::exists(folder)) {
        return false;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() &&
            ReadWholeFile(entry.path().string()).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}
