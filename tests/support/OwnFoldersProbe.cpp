// A program of the own folders' test: writes a file into each of the folders it runs with and
// prints each folder's variable and path, one a line, then the session bus's address, the
// settings backend and the display's authority file it runs with (empty when unset).
#include "support/OwnFolders.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main() {
    for (const own_folders::Folder& folder : own_folders::kFolders) {
        const char* path = std::getenv(folder.variable);
        if (path == nullptr) {
            return 1;
        }
        std::ofstream(std::string(path) + "/probe-was-here") << "probe\n";
        std::printf("%s=%s\n", folder.variable, path);
    }
    for (const char* variable :
         {own_folders::kSessionBusVariable, own_folders::kSettingsBackendVariable, "XAUTHORITY"}) {
        const char* value = std::getenv(variable);
        std::printf("%s=%s\n", variable, value == nullptr ? "" : value);
    }
    return 0;
}
