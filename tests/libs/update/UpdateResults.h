// Available updates as the update check hands them to the update dialog, for its tests.
#pragma once

#include "update/UpdateVersions.h"

#include <string>

// An update served at files.example, by default from 1.0.0 to 2.5.1.
inline UpdateResult MakeUpdate(const std::string& name, std::string subPath = "",
                               VersionNumbers oldVersion = {1, 0, 0},
                               VersionNumbers newVersion = {2, 5, 1}) {
    UpdateResult update;
    update.name = name;
    update.oldVersion = oldVersion;
    update.newVersion = newVersion;
    update.downloadUrl = "https://files.example/" + name;
    update.targetSubPath = std::move(subPath);
    return update;
}
