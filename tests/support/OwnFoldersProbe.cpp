// A program of the own folders' test: writes a file into each of the folders it runs with and
// prints each folder's variable and path, one a line.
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
    return 0;
}
