/*
 * Loads the binary's version record and compares one string; a FileVersionError from either step
 * gives false.
 */
#include "views/PreReleaseBuild.h"

#include "version/FileVersionInfo.h"

bool IsPreReleaseBuild(const std::string& binaryPath) {
    try {
        FileVersionInfo info;
        info.Load(binaryPath);
        return info.QueryString("SpecialBuild") == "BETA";
    } catch (const FileVersionError&) {
        return false;
    }
}
