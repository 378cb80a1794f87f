// One plug-in library loaded as the program's plug-in host loads it, so the driver refuses and
// accepts exactly what the program does, and the entry points called with a context of its own.
#pragma once

#include "pluginload/PlugInLibrary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvt_plugin {

class PluginLibrary {
public:
    PluginLibrary() = default;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the library by its absolute path (a relative one is made absolute first). The host's
    // GUI log lines of the load are kept, in logFolder's "GUI.xml" when one is given.
    bool Load(const std::string& path, const std::string& logFolder = {});
    // The texts of the host's log lines of the last Load, without tab and tick.
    const std::vector<std::string>& LoadLog() const { return m_loadLog; }

    int Validate() const;
    // The name as the host reads it (40 bytes, the last made zero) and what GetName returned.
    std::string Name(int& returned) const;
    int PreExecute(std::int32_t mode, std::int32_t major, std::int32_t minor,
                   const std::string& port) const;
    void Execute() const;

private:
    PlugInLibrary m_library;
    std::vector<std::string> m_loadLog;
};

} // namespace kvt_plugin
