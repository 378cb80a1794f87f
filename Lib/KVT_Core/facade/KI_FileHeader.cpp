/*
 * Opens a saved file, takes its type, name, description and first two user texts, and closes it
 * again.
 */
#include "facade/KI_FileHeader.h"

#include "services/files/KS_FileInfo.h"

namespace KI_FileHeader {

bool Read(const std::string& path, KI_FileHeaderTexts& header) {
    KS_FileInfo file;
    file.SetFile(path);
    if (!file.OpenForRead()) {
        return false;
    }
    // Filled apart from the caller's record, so a failed open leaves that one as it was.
    KI_FileHeaderTexts read;
    int variant = 0;
    file.GetFileFormat(read.type, variant);
    file.GetName(read.name);
    file.GetDescription(read.description);
    std::string user2;
    std::string user3;
    file.GetUserData(read.user0, read.user1, user2, user3);
    file.CloseFile();
    header = std::move(read);
    return true;
}

} // namespace KI_FileHeader
