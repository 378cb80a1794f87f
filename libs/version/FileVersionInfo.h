// The version record of one binary file (the program, a library, a plug-in), read from the
// file's bytes without loading it.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

// Why a file's version record could not be read.
class FileVersionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FileVersionInfo {
public:
    // Reads the record of the file; throws FileVersionError when the file cannot be read or
    // holds no record. A failed load leaves no record of an earlier one.
    void Load(const std::string& path);

    // The value of the record's line "key=value"; empty when there is no such line or no
    // record was loaded.
    std::string QueryString(const std::string& key) const;

private:
    std::map<std::string, std::string> m_values;
};
