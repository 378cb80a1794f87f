// A plug-in folder of the test's own, filled with copies of the test plug-ins under the names and
// permissions the test chooses.
#pragma once

#include "support/TempFolder.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

class PlugInFolder {
public:
    // Copies the built test plug-in (or, for a name with ".o6p", the fixture file) into the
    // folder as the file name, with the permission bits; the path.
    std::string Add(const std::string& fixture, const std::string& fileName,
                    std::filesystem::perms mode = std::filesystem::perms(0755)) {
        const std::string path = m_folder / fileName;
        std::filesystem::copy_file(FixturePath(fixture), path);
        std::filesystem::permissions(path, mode);
        return path;
    }
    // The built test plug-in of the name, and the fixtures that are no library.
    static std::string FixturePath(const std::string& fixture) {
        if (fixture == "not-a-library") {
            return std::string(KVT_TEST_PLUGIN_SOURCES_DIR) + "/not-a-library.o6p";
        }
        return std::string(KVT_TEST_PLUGINS_DIR) + "/" + fixture + ".o6p";
    }
    // The usual fixture folder: two valid plug-ins, whose byte order differs from a dictionary's,
    // and every kind of refusal.
    void AddEveryCase() {
        Add("Zeta", "Zeta.o6p");
        Add("alpha", "alpha.o6p");
        Add("version9", "version9.o6p");
        Add("noexecute", "noexecute.o6p");
        Add("not-a-library", "not-a-library.o6p");
        Add("Zeta", "shared.o6p", std::filesystem::perms(0666));
    }

    std::string Path() const { return m_folder.Path().string(); }
    std::string operator/(const std::string& name) const { return m_folder / name; }

private:
    TempFolder m_folder;
};
