// Small module-definition files for tests: the body is wrapped in the saved-file root and its
// header, written as a plain development database, and read through the container.
#pragma once

#include "services/files/KS_FileInfo.h"
#include "services/mdb/KD_ModuleDefinition.h"
#include "support/TempFolder.h"

#include <string>

inline std::string DefinitionFileText(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
           "<KVT_File xmlns=\"http://test/Orvane/KVT_File/14-08-01\">\n"
           "<FileInfo FileType=\"3\" FileVariant=\"0\" Name=\"Test\" Description=\"\" "
           "MajorVersion=\"0x0001\" MinorVersion=\"0x0000\" WriteName=\"\" WriteDate=\"\"/>\n" +
           body + "\n</KVT_File>\n";
}

// Writes the definition as "name" (a ".xmd" name is read plain) and answers its path.
inline std::string WriteDefinition(const TempFolder& folder, const std::string& name,
                                   const std::string& body) {
    const std::string path = folder / name;
    WriteWholeFile(path, DefinitionFileText(body));
    return path;
}

// Loads the whole file (or only its head) into the definition.
inline bool LoadDefinitionFile(KD_ModuleDefinition& definition, const std::string& path,
                               bool headOnly = false) {
    KS_FileInfo file;
    file.SetFile(path);
    if (!file.OpenForRead()) {
        return false;
    }
    return headOnly ? definition.LoadDefinitionInfo(&file) : definition.LoadDefinition(&file);
}
