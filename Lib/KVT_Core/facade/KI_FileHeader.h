// The header of a saved file, read without reading the file's content: what the GUI program
// shows of a file before it opens one (the system builder's templates).
#pragma once

#include "KVT_Export.h"
#include "services/files/KS_FileHeader.h"

#include <string>

struct KI_FileHeaderTexts {
    KVT_FILE_TYPE type = KVT_FILE_NONE;
    std::string name;
    std::string description;
    std::string user0;
    std::string user1;
};

namespace KI_FileHeader {

// False, the texts untouched, when the file cannot be opened or deciphered.
KVT_CORE_API bool Read(const std::string& path, KI_FileHeaderTexts& header);

} // namespace KI_FileHeader
