// Points the port probe of every transport at a folder of the test's own for one scope, so
// that the ports a test sees are those it made, never the machine's serial devices.
#pragma once

#include "platform/PortDirectory.h"
#include "support/TempFolder.h"

#include <filesystem>

class DeviceFolderScope {
public:
    DeviceFolderScope() : m_previous(PortDirectory::DefaultDeviceFolder()) {
        PortDirectory::SetDefaultDeviceFolder(m_folder.Path());
    }
    ~DeviceFolderScope() { PortDirectory::SetDefaultDeviceFolder(m_previous); }
    DeviceFolderScope(const DeviceFolderScope&) = delete;
    DeviceFolderScope& operator=(const DeviceFolderScope&) = delete;

    const std::filesystem::path& Path() const { return m_folder.Path(); }

private:
    TempFolder m_folder;
    std::filesystem::path m_previous;
};
